
export default class OstrelExtension extends Extension {
    enable() {
        // One settings object for as long as the Shell keeps the extension (see legacy-tail.js).
        this._settings ??= this.getSettings();
        this._bridge = new OstrelBridge(this._settings, this.metadata);
    }

    disable() {
        this._bridge.destroy();
        this._bridge = null;
    }
}
