#pragma once
// The core must never outlive the client: a core left running after the client died would keep
// routing traffic that nobody watches. Linux arms a parent-death signal in the child; Windows puts
// the child in a job object that kills it when the client's last handle closes.
class QProcess;

namespace tavro::platform {

// Before start(): arranges for the child to be killed when the client process ends.
void prepareChildToDieWithClient(QProcess &process);
// After the child started (Windows assigns it to the job here; Linux has nothing left to do).
void childStarted(QProcess &process);

} // namespace tavro::platform
