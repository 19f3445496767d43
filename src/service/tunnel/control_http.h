#pragma once
// The little HTTP/1.1 the core's loopback control API needs, spoken on the caller's thread over
// plain sockets: a general-purpose client would hop to a network thread and back for a request the
// client makes every second while connected. Reading an answer is a pure function, tested apart.
#include <QByteArray>
#include <QtGlobal>

namespace tavro::controlhttp {

// One HTTP answer as far as the control API client cares.
struct Answer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    bool keepAlive = false; // the connection may carry the next request
};

enum class Read {
    incomplete, // more bytes are needed
    complete,   // `answer` is whole; `consumed` bytes of the buffer were its own
    malformed,  // not an HTTP answer, cut short by the peer's close, or larger than the limit
};

struct ReadResult {
    Read state = Read::incomplete;
    Answer answer;
    qsizetype consumed = 0;
};

// Reads the answer at the front of `received`. `closed`: the peer has closed its side, which ends a
// body sent without a length and cuts short any other. Interim (1xx) answers are skipped.
ReadResult readAnswer(const QByteArray &received, bool closed, qsizetype bodyLimit);

// The bytes of one request. `body` empty: no body and no Content-Type.
QByteArray requestBytes(const QByteArray &verb, const QByteArray &target, const QByteArray &host,
                        const QByteArray &authorization, const QByteArray &body);

} // namespace tavro::controlhttp
