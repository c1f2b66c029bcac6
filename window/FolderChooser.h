// The folder dialog of "Download images to folder…". Besides its button for a
// new folder, the name of a folder not made yet may be typed: it is made in
// the folder shown, and chosen (Qt's own dialog would refuse it as missing).
#pragma once

#include <QString>

class QWidget;

namespace gleanwright {

// The folder chosen, or empty when the dialog was cancelled.
QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start);

}  // namespace gleanwright
