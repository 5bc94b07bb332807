#include "vireoconfig.h"

// Placeholder until the CDC-AT protocol lands.
void VireoConfig::uart_send(const QString &) {}
void VireoConfig::uart_readyRead() {}
void VireoConfig::uart_processLine(const QByteArray &) {}
void VireoConfig::uart_nack() {}
void VireoConfig::readFinished() {}
void VireoConfig::uart_startRead() {}
void VireoConfig::uart_startWrite() {}
void VireoConfig::uart_upgrade() {}
