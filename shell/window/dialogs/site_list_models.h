// The Web View dialog's two lists as table models over the live site
// configuration: the additional shares, and the scripts folder's entries
// with whether each may run. Changes made through them reach the server's
// next request at once.
#pragma once

#include <QAbstractTableModel>

class WebView;

class ShareListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ShareListModel(WebView& view, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The configuration changed underneath (a share added, the rule of
    // the protected text switched): every row again.
    void Refill();
    void ToggleProtection(int row);
    void Delete(int row);

private:
    WebView& view_;
};

class ExecutableListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ExecutableListModel(WebView& view, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Refill();
    // Flips every entry of the row's name.
    void Toggle(int row);

private:
    WebView& view_;
};
