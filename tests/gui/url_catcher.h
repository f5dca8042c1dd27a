// Catches what the application asks the desktop to open.
#pragma once
#include <QObject>
#include <QUrl>
#include <vector>

class CUrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};
