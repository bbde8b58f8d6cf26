#pragma once
// The arguments of a stand-in call as it records them in `standInCalls`: "arg|arg".

#include <QString>
#include <QStringList>

#include <initializer_list>

inline QString standInArgs(std::initializer_list<QString> parts) { return QStringList(parts).join(QLatin1Char('|')); }
