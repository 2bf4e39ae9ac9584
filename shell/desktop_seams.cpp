#include "shell/desktop_seams.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

// Stand-in: counts the answered requests.
HitListParts CreateHitListView(QWidget* parent)
{
    auto* label = new QLabel(QObject::tr("No requests answered yet"), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(QObject::tr("Hit list"));
    auto answered = std::make_shared<size_t>(0);
    HitListParts parts;
    parts.view = label;
    parts.addRequests = [label, answered](const std::vector<std::shared_ptr<CRequest>>& batch) {
        *answered += batch.size();
        label->setText(QObject::tr("%1 requests answered").arg(*answered));
    };
    parts.clear = [label, answered] {
        *answered = 0;
        label->setText(QObject::tr("No requests answered yet"));
    };
    parts.saveColumns = [] {};
    return parts;
}

// Stand-in: the port alone.
bool RunOptionsDialog(OptionsValues& values, OptionsMode, QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Options"));
    auto* port = new QLineEdit(QString::number(values.port));
    auto* form = new QFormLayout(&dialog);
    form->addRow(QObject::tr("P&ort:"), port);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        bool number = false;
        uint value = port->text().toUInt(&number);
        if (!number || value == 0 || value > 65535) {
            QMessageBox::information(&dialog, QObject::tr("Message"), QObject::tr("Port must be between 0 and 65535"));
            return;
        }
        values.port = value;
        dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}
