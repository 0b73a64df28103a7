// Ties a control to the label that describes it, for assistive technology.
#include "accessnames.h"

#include <QLabel>

namespace accessible {

void labelControl(QLabel* label, QWidget* control) {
    label->setBuddy(control);
    QString name = label->text();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    control->setAccessibleName(name);
}

} // namespace accessible
