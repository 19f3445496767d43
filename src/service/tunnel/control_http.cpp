/*
 * Frames HTTP/1.x answers out of a growing byte buffer and builds request bytes, without touching
 * a socket. readAnswer looks for the end of a head, has readHead turn it into a Head, and then
 * picks how the body ends: by status, by chunks, by length or by the peer's close. Nothing is kept
 * between calls, so after an incomplete result the caller passes the same bytes plus the newer
 * ones and parsing restarts from the front. After a complete result, `consumed` tells how much of
 * the buffer to drop.
 */
#include "service/tunnel/control_http.h"
#include <QList>
#include <optional>

namespace tavro::controlhttp {

namespace {
// Counted from the start of the current head, so an interim answer before it uses up none of the
// allowance. Tested only while the closing blank line is missing.
constexpr qsizetype kHeaderLimit = 64 * 1024;

struct Head {
    int status = 0;
    bool http11 = false;
    QByteArray contentType;
    // Empty means the header was absent and the body may run to the close; zero is a real length
    // and completes at once.
    std::optional<qsizetype> contentLength;
    bool chunked = false;
    bool close = false;
    bool keepAliveAsked = false;
    // Set only as the last step of readHead, so each early return there ends up as a malformed
    // answer.
    bool valid = false;
};

Head readHead(const QByteArray &head) {
    Head h;
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray statusLine = lines.value(0).trimmed();
    // "HTTP/1.1 200 OK": the version, a three-digit code, an optional reason.
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine.at(8) != ' ')
        return h;
    // Index 7 is the minor version. For '0' the connection persists only if keep-alive was asked
    // for; otherwise it persists unless close was sent.
    h.http11 = statusLine.at(7) != '0';
    bool ok = false;
    // In "HTTP/1.1 200 OK" indexes 9 to 11 hold "200". A code with a fourth digit, such as "2000",
    // fails the test for a space at index 12.
    h.status = statusLine.mid(9, 3).toInt(&ok);
    if (!ok || h.status < 100 || h.status > 999 || (statusLine.size() > 12 && statusLine.at(12) != ' '))
        return h;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-type") {
            h.contentType = value;
        } else if (name == "content-length") {
            const qsizetype n = value.toLongLong(&ok);
            if (!ok || n < 0 || (h.contentLength && *h.contentLength != n))
                return h; // two lengths that disagree: the body cannot be framed safely
            h.contentLength = n;
        } else if (name == "transfer-encoding") {
            // Chunked must be the last coding to frame the body: "gzip, chunked" counts, and the
            // gzip layer stays in the body.
            h.chunked = value.toLower().endsWith("chunked");
        } else if (name == "connection") {
            const QByteArray v = value.toLower();
            h.close = h.close || v.contains("close");
            h.keepAliveAsked = h.keepAliveAsked || v.contains("keep-alive");
        }
    }
    h.valid = true;
    return h;
}

// Decodes a chunked body starting at `from`. Sets `end` past the final chunk and its trailers.
Read readChunked(const QByteArray &in, qsizetype from, qsizetype limit, QByteArray &body, qsizetype &end) {
    qsizetype at = from;
    for (;;) {
        const qsizetype lineEnd = in.indexOf("\r\n", at);
        // A size line still unfinished after 1024 bytes is given up, so a peer that never ends it
        // cannot keep the caller waiting.
        if (lineEnd < 0)
            return in.size() - at > 1024 ? Read::malformed : Read::incomplete;
        QByteArray sizeText = in.mid(at, lineEnd - at);
        if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0)
            sizeText.truncate(semi); // chunk extensions carry nothing we use
        bool ok = false;
        const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0 || body.size() + size > limit)
            return Read::malformed;
        at = lineEnd + 2;
        if (size == 0) {
            // Trailer lines up to an empty one.
            for (;;) {
                const qsizetype trailerEnd = in.indexOf("\r\n", at);
                if (trailerEnd < 0)
                    return Read::incomplete;
                const bool last = trailerEnd == at;
                at = trailerEnd + 2;
                if (last) {
                    end = at;
                    return Read::complete;
                }
            }
        }
        // The data and its closing CRLF must both be present. Chunks already decoded are dropped
        // with an incomplete result, since the next call decodes from the start.
        if (in.size() < at + size + 2)
            return Read::incomplete;
        if (in.mid(at + size, 2) != "\r\n")
            return Read::malformed;
        body += in.mid(at, size);
        // For "4\r\nWiki\r\n" read from 0, the data starts at 3 and the next size line at 3 + 4 +
        // 2 = 9.
        at += size + 2;
    }
}
} // namespace

ReadResult readAnswer(const QByteArray &received, bool closed, qsizetype bodyLimit) {
    ReadResult r;
    qsizetype start = 0;
    for (;;) {
        const qsizetype headEnd = received.indexOf("\r\n\r\n", start);
        if (headEnd < 0) {
            r.state = closed || received.size() - start > kHeaderLimit ? Read::malformed : Read::incomplete;
            return r;
        }
        const Head head = readHead(received.mid(start, headEnd - start));
        if (!head.valid) {
            r.state = Read::malformed;
            return r;
        }
        const qsizetype bodyStart = headEnd + 4;
        if (head.status < 200) {
            // Offsets stay relative to the whole buffer, so `consumed` also covers the interim
            // heads skipped here.
            start = bodyStart; // an interim answer: the real one follows
            continue;
        }
        r.answer.status = head.status;
        r.answer.contentType = head.contentType;
        r.answer.keepAlive = (head.http11 ? !head.close : head.keepAliveAsked && !head.close);
        // Tested before any length: a 304 may state the length of a body it does not send, and
        // waiting for that would never end.
        if (head.status == 204 || head.status == 304) {
            r.state = Read::complete;
            r.consumed = bodyStart;
            return r;
        }
        // Chunked framing takes precedence over a Content-Length in the same head.
        if (head.chunked) {
            qsizetype end = 0;
            r.state = readChunked(received, bodyStart, bodyLimit, r.answer.body, end);
            if (r.state == Read::incomplete && closed)
                r.state = Read::malformed;
            r.consumed = end;
            return r;
        }
        if (head.contentLength) {
            const qsizetype length = *head.contentLength;
            if (length > bodyLimit) {
                r.state = Read::malformed;
            } else if (received.size() - bodyStart >= length) {
                r.answer.body = received.mid(bodyStart, length);
                r.consumed = bodyStart + length;
                r.state = Read::complete;
            } else {
                r.state = closed ? Read::malformed : Read::incomplete;
            }
            return r;
        }
        // No length: the body runs to the peer's close, and the connection ends with it.
        r.answer.keepAlive = false;
        // Within the limit and still open, the state keeps its default, incomplete, until the peer
        // closes.
        if (received.size() - bodyStart > bodyLimit) {
            r.state = Read::malformed;
        } else if (closed) {
            r.answer.body = received.mid(bodyStart);
            r.consumed = received.size();
            r.state = Read::complete;
        }
        return r;
    }
}

// The parts are joined as given, without escaping, so the caller must pass values that hold no
// line breaks. No Connection header is sent, which in HTTP/1.1 asks for a persistent connection.
QByteArray requestBytes(const QByteArray &verb, const QByteArray &target, const QByteArray &host,
                        const QByteArray &authorization, const QByteArray &body) {
    QByteArray out = verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\nAuthorization: " + authorization + "\r\n";
    if (!body.isEmpty())
        out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "\r\n" + body;
    return out;
}

} // namespace tavro::controlhttp
