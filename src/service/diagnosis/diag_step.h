#pragma once
// One report of one diagnosis check.
#include <QString>
#include <optional>

namespace tavro {

enum class DiagState { running, pass, fail };
enum class DiagFix { none, reheal, guideNetwork, guideDns, retry };

struct DiagStep {
    int id = 0; // 1 to 4, the check's place in the run
    QString title;
    DiagState state = DiagState::running;
    QString detail;
    DiagFix fix = DiagFix::none;
    std::optional<QString> advice; // present on failed reports

    bool operator==(const DiagStep &) const = default;
};

} // namespace tavro
