import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TavroValdor

// A screen's update flow (`flow.start(info)`) with its download dialog, which cannot be dismissed
// by clicking outside: "取消" while it downloads or checks, "关闭" once it has failed.
Item {
    id: host
    property alias flow: flowModel
    width: 0
    height: 0

    UpdateFlow { id: flowModel }

    AppDialog {
        id: dialog
        objectName: "update-download"
        closeOnOutside: false
        closeOnEscape: false
        title: flowModel.dialogTitle
        primaryText: flowModel.failed ? "关闭" : ""
        primaryName: "update-download-close"
        onPrimary: flowModel.closeDialog()
        secondaryText: flowModel.failed ? "" : "取消"
        secondaryName: "update-download-cancel"
        onSecondary: flowModel.cancelDownload()

        ProgressBar {
            objectName: "update-download-bar"
            width: parent.width
            visible: !flowModel.failed
            indeterminate: flowModel.indeterminate
            value: flowModel.progress
            Material.accent: Theme.seed
        }
        Body {
            objectName: "update-download-text"
            width: parent.width
            text: flowModel.dialogText
            wrapMode: Text.Wrap
            color: Theme.textSecondary
        }
    }

    Connections {
        target: flowModel
        function onDialogChanged() {
            if (flowModel.dialogOpen && !dialog.visible)
                dialog.open()
            else if (!flowModel.dialogOpen && dialog.visible)
                dialog.close()
        }
    }
}
