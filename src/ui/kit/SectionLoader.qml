import QtQuick
import TavroValdor

// A section that fetches its data: the placeholder (a skeleton) while it loads, the friendly
// error row with its retry when it failed, the content once loaded; as tall as what it shows.
// `status` is a SectionState. The error row is named `errorName`.
Item {
    id: section
    property int status: SectionState.Loading
    property alias placeholder: placeholderSlot.data
    default property alias content: contentSlot.data
    property alias errorName: error.objectName
    property alias errorText: error.message
    signal retry()
    implicitHeight: status === SectionState.Loaded ? contentSlot.implicitHeight
                  : status === SectionState.Error ? error.implicitHeight
                  : status === SectionState.Loading ? placeholderSlot.implicitHeight : 0

    Item {
        id: placeholderSlot
        width: parent.width
        implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
        visible: section.status === SectionState.Loading
    }
    FriendlyErrorRow {
        id: error
        width: parent.width
        visible: section.status === SectionState.Error
        message: "暂时无法加载，请稍后重试"
        onRetry: section.retry()
    }
    Item {
        id: contentSlot
        width: parent.width
        implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
        visible: section.status === SectionState.Loaded
    }
}
