pragma Singleton
import QtQuick

// Opening and closing dialogs from a view. Every dialog is a popup parented to the page
// of the item it is opened from (the nearest page root, or the item a StackView holds),
// so it belongs to that page and not to the window edge. Each open function returns
// the dialog's DialogResult, which QML can watch (finished) and C++ can co_await.
QtObject {
    id: dialogs

    property var openDialogs: []

    // Built on first use: the dialogs import this module, which holds this singleton.
    property Component appDialogComponent: null
    property Component modalDialogComponent: null

    function loadComponent(name) {
        const c = Qt.createComponent(name);
        if (c.status === Component.Error)
            console.warn("[AppDialog]", c.errorString());
        return c;
    }

    // The page an item belongs to: the nearest page root, else the item a StackView
    // holds, else the top of the item's tree.
    function pageOf(item) {
        let last = item;
        for (let p = item; p; p = p.parent) {
            if (p.pageRoot === true)
                return p;
            if (p.parent && p.parent.depth !== undefined && typeof p.parent.pop === "function")
                return p;
            last = p;
        }
        return last;
    }

    function track(popup) {
        openDialogs = openDialogs.concat([popup]);
        popup.closed.connect(function () {
            openDialogs = openDialogs.filter(d => d !== popup);
            // At shut-down the popup may already be gone when it reports closing.
            if (popup && typeof popup.destroy === "function")
                popup.destroy(300);
        });
        popup.open();
        return popup.result;
    }

    // The app's bottom-sheet dialog. options: title, iconSource, accentColor, content
    // (Component), contentProperties (set on the content's item), actions (Component),
    // result (a DialogResult to complete instead of a new one).
    function showAppDialog(context, options) {
        if (!appDialogComponent)
            appDialogComponent = loadComponent("AppDialog.qml");
        const popup = appDialogComponent.createObject(pageOf(context), options || {});
        if (!popup) {
            console.warn("[AppDialog] Could not create the dialog");
            return null;
        }
        return track(popup);
    }

    // A centred modal with the given component; barrierDismissible and useSafeArea are
    // true unless given. properties are set on the component's item once it is built.
    function showModalDialog(context, component, properties, barrierDismissible, useSafeArea) {
        const options = {
            component: component,
            componentProperties: properties || {},
            barrierDismissible: barrierDismissible === undefined ? true : barrierDismissible,
            useSafeArea: useSafeArea === undefined ? true : useSafeArea
        };
        if (!modalDialogComponent)
            modalDialogComponent = loadComponent("ModalDialog.qml");
        const popup = modalDialogComponent.createObject(pageOf(context), options);
        if (!popup) {
            console.warn("[AppDialog] Could not create the dialog");
            return null;
        }
        return track(popup);
    }

    function containing(item) {
        for (let i = openDialogs.length - 1; i >= 0; --i) {
            const d = openDialogs[i];
            for (let p = item; p; p = p.parent) {
                if (p === d.contentItem || p === d.background)
                    return d;
            }
        }
        return openDialogs.length > 0 ? openDialogs[openDialogs.length - 1] : null;
    }

    // Closes the dialog that holds context (else the newest one) with value, or null.
    // Returns false when no dialog is open.
    function closeDialog(context, value) {
        const d = containing(context);
        if (!d)
            return false;
        d.done(value === undefined ? null : value);
        return true;
    }

    // Pops the nearest navigator without a result: the newest open dialog first, else the
    // StackView that holds context.
    function navigateBack(context) {
        if (closeDialog(context))
            return true;
        for (let p = context; p; p = p.parent) {
            if (p.depth !== undefined && typeof p.pop === "function") {
                // The router's stack: popping through the router keeps its pages and
                // completes the page's result.
                if (p.navigator) {
                    if (!p.navigator.canPop)
                        return false;
                    p.navigator.pop();
                    return true;
                }
                if (p.depth > 1) {
                    p.pop();
                    return true;
                }
                return false;
            }
        }
        return false;
    }
}
