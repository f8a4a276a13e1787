#pragma once

#include "platform/ui/PdfViewFactory.h"

#include <QObject>

// The plugin's root object: makes the views of PDF documents.
class PdfViewPlugin : public QObject, public plat::PdfViewFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VZ_PDF_VIEW_IID)
    Q_INTERFACES(plat::PdfViewFactory)
public:
    QWidget* createView(const QString& path, QWidget* parent) override;
};
