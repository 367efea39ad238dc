// The parts of a folder removal done with the wide calls, around the
// interpreter's: the top held as itself from before the script to the end,
// every link inside removed as itself before it runs, so that it never meets
// one, and what it could not reach (paths beyond 260 characters, names
// outside code page 936) removed after it through handles.
#pragma once

#include "handle_removal.h"
#include "text/ansi_text.h"

// The top folder of one removal, held open as itself from the look before
// its script to the end of its finishing. It is held without delete
// sharing: no other handle can rename it, delete it or put a link in its
// place meanwhile, and the interpreter leaves it, emptied, to the finishing.
class HeldFolder {
public:
    HeldFolder() = default;
    ~HeldFolder() { Release(); }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    bool held() const { return handle_ != nullptr; }
    void* get() const { return handle_; }
    const EntryFacts& facts() const { return facts_; }  // what its handle reported
    void Hold(void* handle, const EntryFacts& facts);
    void Release();

private:
    void* handle_ = nullptr;
    EntryFacts facts_;
};

// Opens the folder at `fullPath` (a checked full path, code page 936) as
// itself and holds it in `top` when it is still the folder that was
// checked: a folder and no link, whose final path is still `resolvedPath`
// (where it resolved when it was judged). False, with nothing held, when it
// has become a link, resolves elsewhere, or cannot be opened.
bool HoldCheckedFolder(const AnsiText& fullPath, const AnsiText& resolvedPath, HeldFolder* top);

// Removes every link and junction inside the folder held in `top` (at
// `fullPath`, a checked full path in code page 936) as itself, through its
// own handle, never touching its target. False where the system cannot
// remove a link as itself and the tree holds one, when a folder of it cannot
// be listed, and when a link could not go (the links before it are gone
// then).
bool RemoveLinksInside(const AnsiText& fullPath, const HeldFolder& top);

// Once the interpreter has ended: removes through handles whatever it left
// of the folder held in `top` (each entry opened as itself inside its held
// folder, checked against its listing, deleted through its handle; a link
// removed as itself or left, never entered), and looks again for a few
// seconds at a folder still there, which a window or a watcher may still be
// letting go of, holding it anew by HoldCheckedFolder each time (a folder
// whose deletion is pending reads as access denied on Windows; under Wine it
// reads as present until its last handle closes). Releases `top`. Returns
// whether the folder is gone.
bool FinishRemoval(const AnsiText& fullPath, const AnsiText& resolvedPath, HeldFolder* top);
