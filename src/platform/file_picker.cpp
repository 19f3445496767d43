#include "platform/file_picker.h"
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>

namespace tavro::platform {

namespace {
std::shared_ptr<FilePicker> &slot() {
    static std::shared_ptr<FilePicker> picker;
    return picker;
}
} // namespace

QCoro::Task<std::optional<QString>> DialogFilePicker::pickFile(QString title, QStringList extensions) {
    QStringList patterns;
    for (const QString &ext : extensions)
        patterns << QStringLiteral("*.") + ext;
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(patterns.join(u' '));
    dialog->open();
    // Awaiting the answer keeps the event loop (and the tunnel's timers) running meanwhile.
    const int code = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const QStringList files = code == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    if (files.isEmpty() || files.first().isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

std::shared_ptr<FilePicker> filePicker() {
    if (!slot())
        slot() = std::make_shared<DialogFilePicker>();
    return slot();
}

void setFilePicker(std::shared_ptr<FilePicker> picker) { slot() = std::move(picker); }

} // namespace tavro::platform
