#pragma once

class CatalogueSource;
class QWidget;

// The catalogue source the configuration names (CatalogueConfig::serverKind()), owned by
// window. For a Subsonic server the password is VELORA_SERVER_PASSWORD, else the entry of the
// desktop's secret store, else asked of the user over the window when the first request needs
// it (and again after the server refused it); what the user types is kept in memory and, where
// a secret store answers, stored there, never in the settings file.
CatalogueSource *makeCatalogueSource(QWidget *window);
