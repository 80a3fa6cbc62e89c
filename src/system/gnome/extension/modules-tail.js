
export default class OstrelExtension extends Extension {
    enable() {
        this._bridge = new OstrelBridge(this.getSettings(), this.metadata);
    }

    disable() {
        this._bridge.destroy();
        this._bridge = null;
    }
}
