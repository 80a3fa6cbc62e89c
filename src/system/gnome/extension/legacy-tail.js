
class OstrelExtension {
    enable() {
        const metadata = ExtensionUtils.getCurrentExtension().metadata;
        this._bridge = new OstrelBridge(ExtensionUtils.getSettings(), metadata);
    }

    disable() {
        this._bridge.destroy();
        this._bridge = null;
    }
}

function init() {
    return new OstrelExtension();
}
