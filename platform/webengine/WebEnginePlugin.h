#pragma once

#include "platform/ui/WebEngine.h"

#include <QObject>

// The plugin's root object: makes the engine pages of the web views.
class WebEnginePlugin : public QObject, public plat::WebEngineFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VZ_WEB_ENGINE_IID)
    Q_INTERFACES(plat::WebEngineFactory)
public:
    plat::WebEnginePage* createPage(plat::WebEngineHost* host, QWidget* parent) override;
};
