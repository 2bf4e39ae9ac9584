// The hit list's twelve kind icons: document, folder, program, error,
// redirect and other, then the same six with a padlock for protected
// records. Drawn for each size asked, so they stay crisp on any screen.
#pragma once

#include <QIcon>

inline constexpr int kHitKindIconCount = 12;

QIcon HitKindIcon(int kind);
