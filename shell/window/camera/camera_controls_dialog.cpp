/*
 * Builds a form of one editor per driver control in a group: a check box for Boolean, a combo box
 * for Menu, and a slider paired with a spin box for Integer. Every edit goes through Change, which
 * puts the value to the device and then redraws the row through its show function, using the
 * device's value if the device refused. rows_ keeps each control as the dialog opened it, so
 * Restore Defaults and Cancel replay defaultValue or the opened value through that same path.
 */
#include "shell/window/camera/camera_controls_dialog.h"

#include "webcam/webcam_publisher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

namespace {

QString DialogTitle(ControlGroup group)
{
    return group == ControlGroup::Source ? CameraControlsDialog::tr("Video Source")
                                         : CameraControlsDialog::tr("Video Display");
}

}  // namespace

CameraControlsDialog::CameraControlsDialog(WebcamPublisher& camera, ControlGroup group, QWidget* parent)
    : QDialog(parent), camera_(camera), group_(group)
{
    setWindowTitle(DialogTitle(group));
    auto* layout = new QFormLayout(this);
    const std::vector<DriverControl> controls = camera_.controls(group);
    // Sized before the editors are made, because CreateEditor fills rows_[index] in place.
    rows_.resize(controls.size());
    for (size_t index = 0; index < controls.size(); ++index) {
        rows_[index].opened = controls[index];
        QWidget* editor = CreateEditor(controls[index], index);
        // A check box carries its own name, so it takes a whole row without a separate label.
        if (controls[index].kind == ControlKind::Boolean) {
            layout->addRow(editor);
        } else {
            auto* label = new QLabel(QString::fromStdString(controls[index].name) + QLatin1Char(':'));
            // The Integer editor is a container whose focus proxy is the slider, so the label's
            // mnemonic lands on the slider.
            label->setBuddy(editor->focusProxy() ? editor->focusProxy() : editor);
            layout->addRow(label, editor);
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                         QDialogButtonBox::RestoreDefaults);
    connect(buttons, &QDialogButtonBox::accepted, this, &CameraControlsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CameraControlsDialog::reject);
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            &CameraControlsDialog::RestoreDefaults);
    layout->addRow(buttons);
}

QWidget* CameraControlsDialog::CreateEditor(const DriverControl& control, size_t index)
{
    Row& row = rows_[index];
    const QString name = QString::fromStdString(control.name);
    switch (control.kind) {
    case ControlKind::Boolean: {
        auto* box = new QCheckBox(name);
        box->setChecked(control.value != 0);
        // Handlers capture the row index, not the Row, and look the row up again on each change.
        connect(box, &QCheckBox::toggled, this, [this, index](bool on) { Change(index, on ? 1 : 0); });
        // Each show function blocks the editor's signals while setting it, so displaying a value
        // does not call Change and write to the device again.
        row.show = [box](int32_t value) {
            QSignalBlocker quiet(box);
            box->setChecked(value != 0);
        };
        return box;
    }
    case ControlKind::Menu: {
        auto* list = new QComboBox;
        for (const auto& [value, label] : control.choices) {
            list->addItem(QString::fromStdString(label), value);
            // The item whose data equals the device's value becomes current. If none matches, the
            // combo stays on the first item it selected on its own.
            if (value == control.value)
                list->setCurrentIndex(list->count() - 1);
        }
        // activated fires only for the person's choices, not for setCurrentIndex, so show cannot
        // trigger it.
        connect(list, &QComboBox::activated, this,
                [this, index, list](int item) { Change(index, list->itemData(item).toInt()); });
        row.show = [list](int32_t value) {
            QSignalBlocker quiet(list);
            // findData gives -1 for a value that is not among the choices, which leaves the combo
            // with nothing selected.
            list->setCurrentIndex(list->findData(value));
        };
        return list;
    }
    case ControlKind::Integer:
        break;
    }
    // A slider with its number box to the right, kept in step.
    auto* slider = new QSlider(Qt::Horizontal);
    auto* number = new QSpinBox;
    slider->setRange(control.minimum, control.maximum);
    slider->setSingleStep(control.step);
    slider->setValue(control.value);
    number->setRange(control.minimum, control.maximum);
    number->setSingleStep(control.step);
    number->setValue(control.value);
    number->setAccessibleName(tr("%1 value").arg(name));
    slider->setAccessibleName(name);
    slider->setMinimumWidth(200);
    // Either widget reports through Change, whose show call then sets both, keeping the slider and
    // number in step.
    connect(slider, &QSlider::valueChanged, this, [this, index](int value) { Change(index, value); });
    connect(number, &QSpinBox::valueChanged, this, [this, index](int value) { Change(index, value); });
    row.show = [slider, number](int32_t value) {
        QSignalBlocker quietSlider(slider);
        QSignalBlocker quietNumber(number);
        slider->setValue(value);
        number->setValue(value);
    };
    auto* pair = new QWidget;
    auto* layout = new QHBoxLayout(pair);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slider, 1);
    layout->addWidget(number);
    pair->setFocusProxy(slider);
    return pair;
}

void CameraControlsDialog::Change(size_t index, int32_t value)
{
    const uint32_t id = rows_[index].opened.id;
    // On refusal, the group is read again and the device's current value for this id is shown. If
    // the id is not found, the requested value is shown.
    if (!camera_.SetControl(id, value)) {
        // Refused: show what the device holds.
        for (const DriverControl& control : camera_.controls(group_))
            if (control.id == id)
                value = control.value;
    }
    rows_[index].show(value);
}

void CameraControlsDialog::RestoreDefaults()
{
    // Each row goes through Change, so a default the device refuses is shown as what the device
    // kept.
    for (size_t index = 0; index < rows_.size(); ++index)
        Change(index, rows_[index].opened.defaultValue);
}

void CameraControlsDialog::reject()
{
    // Cancel puts back each opened value before closing. OK needs no such step because every edit
    // was already applied.
    for (size_t index = 0; index < rows_.size(); ++index)
        Change(index, rows_[index].opened.value);
    QDialog::reject();
}
