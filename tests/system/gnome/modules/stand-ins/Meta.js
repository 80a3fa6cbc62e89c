// What the extension uses of Mutter's Meta, for loading it outside the Shell.
export default {
    WindowType: {NORMAL: 0, DESKTOP: 1, DOCK: 2, DIALOG: 3, MODAL_DIALOG: 4, UTILITY: 7},
    WindowClientType: {WAYLAND: 0, X11: 1},
    KeyBindingAction: {NONE: 0},
    KeyBindingFlags: {NONE: 0},
    MaximizeFlags: {HORIZONTAL: 1, VERTICAL: 2, BOTH: 3},
};
