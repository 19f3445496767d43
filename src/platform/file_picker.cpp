/*
 * Gives callers one file path chosen by the user, as a value they can await. Both pick methods set
 * up a QFileDialog on the heap and hand it to answerOf, which opens it, suspends until it finishes
 * and turns the outcome into an optional path. The picker in use sits in one shared slot:
 * filePicker fills it with the dialog version on first use, and setFilePicker replaces it.
 */
#include "platform/file_picker.h"
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QPointer>

namespace tavro::platform {

namespace {
std::shared_ptr<FilePicker> &slot() {
    static std::shared_ptr<FilePicker> picker;
    return picker;
}
} // namespace

namespace {
// Awaiting the answer keeps the event loop (and the tunnel's timers) running meanwhile.
QCoro::Task<std::optional<QString>> answerOf(QPointer<QFileDialog> dialog) {
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // The dialog can be destroyed while this coroutine is suspended; the QPointer is then null and
    // must not be followed.
    if (!dialog)
        co_return std::nullopt;
    const QStringList files = code == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    // The dialog has no parent, so it is released here, after the selection was copied out.
    dialog->deleteLater();
    if (files.isEmpty() || files.first().isEmpty())
        co_return std::nullopt;
    co_return files.first();
}
} // namespace

QCoro::Task<std::optional<QString>> DialogFilePicker::pickFile(QString title, QStringList extensions) {
    QStringList patterns;
    for (const QString &ext : extensions)
        patterns << QStringLiteral("*.") + ext;
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // "pdf" and "png" become the single filter "*.pdf *.png".
    dialog->setNameFilter(patterns.join(u' '));
    return answerOf(dialog);
}

QCoro::Task<std::optional<QString>> DialogFilePicker::pickSaveFile(QString title, QString suggestedName) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, title, QDir(documents).filePath(suggestedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    return answerOf(dialog);
}

std::shared_ptr<FilePicker> filePicker() {
    if (!slot())
        slot() = std::make_shared<DialogFilePicker>();
    return slot();
}

// Installing null makes the next filePicker() call create the desktop dialog picker again.
void setFilePicker(std::shared_ptr<FilePicker> picker) { slot() = std::move(picker); }

} // namespace tavro::platform
