#pragma once
// Choosing one local file (identity documents), or where to save one (the log export). The product opens the desktop's file dialog;
// tests and the automation channel install a picker that answers with a given path.
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tavro::platform {

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // One file whose extension is among `extensions` ("pdf", …); nothing when dismissed.
    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) = 0;
    // Where to write a new file, starting from `suggestedName` in the user's documents; nothing when
    // dismissed.
    virtual QCoro::Task<std::optional<QString>> pickSaveFile(QString title, QString suggestedName) = 0;
};

// The desktop file dialog (Qt Widgets), opened without blocking the event loop.
class DialogFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) override;
    QCoro::Task<std::optional<QString>> pickSaveFile(QString title, QString suggestedName) override;
};

// The process's picker (the desktop dialog unless a test or the automation channel installs another).
std::shared_ptr<FilePicker> filePicker();
void setFilePicker(std::shared_ptr<FilePicker> picker);

} // namespace tavro::platform
