#pragma once

#include <QFrame>

#include <cstddef>

class QLineEdit;
class QListWidget;
class SonIndex;

// The transient search over the top of the catalogue tree: a field and, under
// it, the matching sons best first, each with its root and parent in a quieter
// colour. Up/Down move, Enter chooses, Esc or leaving the field closes it and
// the tree has the keyboard again. A child of the tree's panel laid over the
// tree, so the window's layout stays as it is.
class SonSearchOverlay : public QFrame {
    Q_OBJECT
public:
    // Rows listed at most: enough to pick from, few enough to fill within a frame.
    static constexpr std::size_t kShownMatches = 200;

    explicit SonSearchOverlay(QWidget *tree);

    // Built with the tree's loading; null or empty finds nothing.
    void setIndex(const SonIndex *index) { index_ = index; }
    // Shown over the tree with `typed` in the field, the keyboard in the field.
    void open(const QString &typed);
    // Hidden, the keyboard back in the tree.
    void close();

    QLineEdit *field() const { return field_; }
    QListWidget *list() const { return list_; }

signals:
    // The index's number of the son chosen; the overlay has closed.
    void chosen(std::size_t entry);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update(const QString &query);
    void place();
    void choose();

    QWidget *tree_;
    const SonIndex *index_ = nullptr;
    QLineEdit *field_;
    QListWidget *list_;
};
