#pragma once
// The set-up most view-model tests share: a private support directory, the fake backend on
// loopback and a state container pointed at it. signIn stores a demo customer's tokens.
#include "api/token_storage.h"
#include "fake_backend.h"
#include "state/app_state.h"
#include "support/test_env.h"
#include <QCoro/QCoroTask>
#include <memory>

namespace tavro::test {

struct SignedIn {
    TestEnv env;
    fakes::FakeBackend backend;
    std::unique_ptr<AppState> state; // declared last: it goes before the backend it talks to

    // False when the backend could not listen.
    bool start(AppState::Options options = {}) {
        if (!backend.start())
            return false;
        options.backendUrl = QUrl(backend.baseUrl());
        state = std::make_unique<AppState>(std::move(options));
        return true;
    }
    void signIn(const QString &phone) {
        const auto pair = backend.issueTokens(phone);
        QCoro::waitFor(state->tokenStorage()->saveTokens(pair.first, pair.second));
    }
    ~SignedIn() {
        if (AppState::current() == state.get())
            AppState::setCurrent(nullptr);
    }
};

} // namespace tavro::test
