import QtQuick

ValdorApp {}
