#pragma once
// The guard's policy as Windows Filtering Platform filters in a sublayer of our own. Pure and free
// of Windows headers, so what Windows will enforce can be read and tested as data on any machine.
#include "platform/firewall_guard.h"
#include <QHostAddress>
#include <QList>
#include <QString>

namespace tavro::platform::wfp {

// ALE connect sees a flow's first packet out, ALE receive/accept its first packet in; a flow that
// neither lets start carries nothing, which is what the output chain's drop does on Linux.
enum class Layer { connectV4, connectV6, recvAcceptV4, recvAcceptV6 };
enum class Action { permit, block };

// WFP matches a filter when every field it names matches; several conditions on one field match
// when any of them does (a port of 53 or 853, a protocol of TCP or UDP).
struct Condition {
    enum class Field {
        loopback,      // the traffic's loopback flag is set
        interfaceLuid, // the local interface, by LUID (number)
        program,       // the application id of the program at `program`
        protocol,      // IP protocol number (number)
        remoteAddress, // `address`/`prefixLength`
        remotePort,    // (number)
        localPort,     // (number)
        icmpType,      // (number); WFP carries it in the local port field at the ALE layers
    };
    Field field = Field::loopback;
    quint64 number = 0;
    QString program;
    QHostAddress address;
    int prefixLength = 0;
    bool operator==(const Condition &) const = default;
};

struct FilterSpec {
    QString name;
    Layer layer = Layer::connectV4;
    Action action = Action::block;
    // A WFP weight range, 0..15: inside our sublayer the matching filter of the highest weight decides.
    quint8 weight = 0;
    QList<Condition> conditions;
    bool operator==(const FilterSpec &) const = default;
};

// Every filter `policy` asks for, the highest weight first; none for mode none. The programs'
// permits are left out while their program path is unknown: a permit without its program would
// let any program through.
QList<FilterSpec> filters(const guard::Policy &policy);

QString layerName(Layer layer); // "connectV4", "connectV6", "recvAcceptV4", "recvAcceptV6"
// One line per filter, in order: layer, action, weight, name and conditions. For tests and logs.
QString describe(const QList<FilterSpec> &filters);

} // namespace tavro::platform::wfp
