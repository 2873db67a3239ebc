// The precompiled header set of the QtTest targets (cmake/VantorelPrecompiledHeaders.cmake):
// the app modules' set, all of QtCore (which <QtTest> includes), the GUI and Qt Quick
// classes the view tests use, and the parts of QtTest that read no QT_*_LIB macro.
#pragma once

#include <vantorel_pch.h>

#include <QtCore/QtCore>

#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <QtTest/qsignalspy.h>
#include <QtTest/qtestcase.h>
