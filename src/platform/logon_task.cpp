/*
 * Builds the name and XML of a Windows logon task as plain text, without touching the scheduler.
 * Arguments pass through two layers: quoting for the command line, then escaping for XML.
 */
#include "platform/logon_task.h"

namespace tavro::platform {
namespace {

// The ampersand goes first; later it would also hit the entities just inserted and turn &lt; into
// &amp;lt;.
QString xmlEscaped(QString text) {
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    text.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return text;
}

// One command-line argument as CommandLineToArgvW reads it back.
QString quotedArgument(const QString &arg) {
    // An empty argument does get quotes, since it would otherwise vanish from the command line.
    if (!arg.isEmpty() && !arg.contains(QLatin1Char(' ')) && !arg.contains(QLatin1Char('\t')) &&
        !arg.contains(QLatin1Char('"')))
        return arg;
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : arg) {
        // Backslashes are held back until the next character is known, because they need doubling
        // only before a quote. One backslash followed by a quote becomes 1 * 2 + 1 = 3 backslashes
        // and the quote, which reads back as one of each.
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"'))
            backslashes = backslashes * 2 + 1;
        out += QString(backslashes, QLatin1Char('\\'));
        backslashes = 0;
        out += c;
    }
    out += QString(backslashes * 2, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

} // namespace

// A backslash separates folders in task paths, so PC\ann becomes PC_ann in the name.
QString logonTaskName(const QString &appName, const QString &userId) {
    QString user = userId;
    user.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("%1 (%2)").arg(appName, user);
}

QString logonTaskXml(const LogonTask &task) {
    QStringList quoted;
    for (const QString &a : task.arguments)
        quoted << quotedArgument(a);
    const QString user = xmlEscaped(task.userId);
    QString xml;
    // The declaration promises UTF-16, so whoever writes this text to a file must encode it that
    // way.
    xml += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n");
    xml += QStringLiteral("<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n");
    xml += QStringLiteral("  <RegistrationInfo>\n    <Description>%1</Description>\n  </RegistrationInfo>\n")
               .arg(xmlEscaped(task.description));
    xml += QStringLiteral("  <Triggers>\n    <LogonTrigger>\n      <Enabled>true</Enabled>\n"
                          "      <UserId>%1</UserId>\n    </LogonTrigger>\n  </Triggers>\n")
               .arg(user);
    xml += QStringLiteral("  <Principals>\n    <Principal id=\"Author\">\n      <UserId>%1</UserId>\n"
                          "      <LogonType>InteractiveToken</LogonType>\n"
                          "      <RunLevel>HighestAvailable</RunLevel>\n    </Principal>\n  </Principals>\n")
               .arg(user);
    xml += QStringLiteral("  <Settings>\n"
                          "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
                          "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
                          "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
                          "    <AllowHardTerminate>false</AllowHardTerminate>\n"
                          "    <StartWhenAvailable>false</StartWhenAvailable>\n"
                          "    <IdleSettings>\n      <StopOnIdleEnd>false</StopOnIdleEnd>\n"
                          "      <RestartOnIdle>false</RestartOnIdle>\n    </IdleSettings>\n"
                          "    <Enabled>true</Enabled>\n"
                          "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\n"
                          "    <Priority>7</Priority>\n"
                          "  </Settings>\n");
    xml += QStringLiteral("  <Actions Context=\"Author\">\n    <Exec>\n      <Command>%1</Command>\n")
               .arg(xmlEscaped(task.executable));
    // The quoting comes before the XML escaping because the XML reader undoes its layer first.
    // Without arguments the element is left out.
    if (!quoted.isEmpty())
        xml += QStringLiteral("      <Arguments>%1</Arguments>\n").arg(xmlEscaped(quoted.join(QLatin1Char(' '))));
    xml += QStringLiteral("    </Exec>\n  </Actions>\n</Task>\n");
    return xml;
}

} // namespace tavro::platform
