// The maker's page and credit: the about page shipped with the program, which
// the status bar opens and a run that ends without error loads.
#pragma once

#include <QUrl>

inline constexpr char CreditText[] = "Credits";
inline constexpr char MakerPageFile[] = "about.html";

// The about page as an absolute file address: the installed copy beside the
// program's data when there is one, else the source tree's docs (a run from
// the build tree). Worked out once.
QUrl MakerPageUrl();
