// The browser's local storage behind the home folder's files. The game
// reads and writes plain files (files.h) in the page's memory; everything
// it keeps goes through three steps there: a whole new file renamed over
// the old, a link swapped in, an old run removed. Those three are watched
// here, and each also updates the storage: one entry per file,
// "trails:file:PATH" holding its bytes in base64, and "trails:link:PATH"
// holding a link's target. At start the entries are written back as files
// and links, so the settings and the runs outlast the page. The storage is
// small (some megabytes): when it is full, the oldest runs make room.

#include <emscripten.h>
#include <sys/stat.h>

#include "platform/web/page.h"

// Returns 1 when the storage could be read and written, 0 when the browser
// refuses it.
EM_JS(int, page_open_storage, (), {
    var storage;
    try {
        storage = window.localStorage;
        storage.setItem('trails:probe', '1');
        storage.removeItem('trails:probe');
    } catch (e) {
        return 0;
    }
    var home = ENV['HOME'] || '/home/web_user';
    var under_home = function(path) { return path.indexOf(home + '/') === 0; };
    var folder_of = function(path) { return path.substring(0, path.lastIndexOf('/')); };
    var to_base64 = function(bytes) {
        var text = "";
        for (var i = 0; i < bytes.length; i += 8192) {
            text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
        }
        return btoa(text);
    };
    var from_base64 = function(text) {
        var raw = atob(text);
        var bytes = new Uint8Array(raw.length);
        for (var i = 0; i < raw.length; i++) {
            bytes[i] = raw.charCodeAt(i);
        }
        return bytes;
    };
    // What the storage kept, back in place: files first, then links to them.
    var links = [];
    for (var i = 0; i < storage.length; i++) {
        var key = storage.key(i);
        try {
            if (key.indexOf('trails:file:') === 0) {
                var path = key.substring(12);
                FS.mkdirTree(folder_of(path));
                FS.writeFile(path, from_base64(storage.getItem(key)));
            } else if (key.indexOf('trails:link:') === 0) {
                links.push([key.substring(12), storage.getItem(key)]);
            }
        } catch (e) {
            // A damaged entry is dropped, the rest kept.
        }
    }
    links.forEach(function(link) {
        try {
            FS.mkdirTree(folder_of(link[0]));
            FS.symlink(link[1], link[0]);
        } catch (e) {
        }
    });
    // A write the storage refuses as full makes room by dropping the
    // oldest recorded runs it keeps (their names start with the time they
    // began), never the settings; with no run left to drop, the page's
    // copy stays the only one.
    var oldest_run = function(except) {
        var oldest = null;
        for (var i = 0; i < storage.length; i++) {
            var key = storage.key(i);
            if (key !== except && key.indexOf('trails:file:') === 0 && key.indexOf('/runs/') > 0 &&
                (oldest === null || key < oldest)) {
                oldest = key;
            }
        }
        return oldest;
    };
    var keep = function(key, value) {
        for (;;) {
            try {
                storage.setItem(key, value);
                return;
            } catch (e) {
                var drop = oldest_run(key);
                if (drop === null) {
                    return;
                }
                storage.removeItem(drop);
            }
        }
    };
    var rename = FS.rename;
    FS.rename = function(old_path, new_path) {
        rename(old_path, new_path);
        if (under_home(new_path)) {
            var node = FS.lookupPath(new_path, {follow: false}).node;
            if (FS.isLink(node.mode)) {
                // The target as the link holds it (FS.readlink would make
                // a relative one absolute).
                keep('trails:link:' + new_path, node.node_ops.readlink(node));
                storage.removeItem('trails:file:' + new_path);
            } else if (FS.isFile(node.mode)) {
                keep('trails:file:' + new_path, to_base64(FS.readFile(new_path)));
                storage.removeItem('trails:link:' + new_path);
            }
        }
    };
    var unlink = FS.unlink;
    FS.unlink = function(path) {
        unlink(path);
        if (under_home(path)) {
            storage.removeItem('trails:file:' + path);
            storage.removeItem('trails:link:' + path);
        }
    };
    return 1;
});

bool start_page_storage()
{
    // emscripten's C library starts with a umask of 0777, under which every
    // file the game saves could never be read back: the usual one instead.
    umask(022);
    return page_open_storage() != 0;
}
