// SPDX-License-Identifier: GPL-3.0-or-later
#include "readersession.h"

#include "capabilities.h"

#include <QMetaEnum>

// Turns link failures into words for messages and keeps the link's state for its listeners; the
// words come from the enumerator's name, so renaming one changes the text shown.
QString ReaderSession::failureText(Failure failure)
{
    // "CommunicationError" becomes "communication error".
    const QString key = QString::fromLatin1(QMetaEnum::fromType<Failure>().valueToKey(int(failure)));
    QString words;
    for (const QChar c : key) {
        if (c.isUpper() && !words.isEmpty())
            words += QLatin1Char(' ');
        words += c.toLower();
    }
    return words;
}

bool ReaderSession::usesLegacyFormat() const
{
    return isLegacyFormat(m_firmware);
}

void ReaderSession::setState(State state)
{
    // Setting the current state again emits nothing, so handlers see real changes only.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}
