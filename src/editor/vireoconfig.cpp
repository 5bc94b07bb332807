#include "vireoconfig.h"
#include "ui_vireoconfig.h"

// Placeholder until the controller lands.
VireoConfig::VireoConfig(QWidget *parent) : QMainWindow(parent), ui(new Ui::VireoConfig), uart(this), replyTimer(this)
{
    ui->setupUi(this);
}

VireoConfig::~VireoConfig() { delete ui; }

void VireoConfig::on_actionRead_triggered() {}
void VireoConfig::on_actionWrite_triggered() {}
void VireoConfig::on_actionUpgrade_triggered() {}
