#pragma once
// Stands in for the desktop file dialogs: every pick answers with the path it holds (nothing when
// empty), counting the picks.
#include "platform/file_picker.h"

namespace tavro::fakes {

class ScriptedFilePicker : public platform::FilePicker {
public:
    QString next;
    int picks = 0;
    QStringList lastExtensions;
    QString lastSuggestedName;
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList extensions) override {
        lastExtensions = extensions;
        return answer();
    }
    QCoro::Task<std::optional<QString>> pickSaveFile(QString, QString suggestedName) override {
        lastSuggestedName = suggestedName;
        return answer();
    }

private:
    QCoro::Task<std::optional<QString>> answer() {
        ++picks;
        if (next.isEmpty())
            co_return std::nullopt;
        co_return next;
    }
};

} // namespace tavro::fakes
