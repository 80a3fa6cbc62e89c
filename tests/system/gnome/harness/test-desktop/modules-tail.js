
export default class extends Extension {
    enable() {
        this._desktop = new TestDesktopExtension();
        this._desktop.enable();
    }

    disable() {
        this._desktop.disable();
        this._desktop = null;
    }
}
