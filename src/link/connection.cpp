#include "vireoconfig.h"

// Placeholder until the connection lands.
bool VireoConfig::connectDevice(const QString &) { return false; }
void VireoConfig::uart_error(QSerialPort::SerialPortError) {}
