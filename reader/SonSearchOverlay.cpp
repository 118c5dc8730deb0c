#include "SonSearchOverlay.h"

#include "catalogue/SonIndex.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int kEntryRole = Qt::UserRole;
constexpr int kPlaceRole = Qt::UserRole + 1; // "root › parent"

// The name as the tree shows it, then where it sits, quieter.
class MatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem name = option;
        initStyleOption(&name, index);
        const QString place = index.data(kPlaceRole).toString();
        name.text.clear();
        QStyle *style = name.widget ? name.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &name, painter, name.widget);

        const bool selected = option.state & QStyle::State_Selected;
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &name, name.widget).adjusted(2, 0, -2, 0);
        const QString caption = index.data(Qt::DisplayRole).toString();
        painter->save();
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const int captionWidth = std::min(option.fontMetrics.horizontalAdvance(caption), text.width());
        painter->drawText(text.adjusted(0, 0, captionWidth - text.width(), 0), Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(caption, Qt::ElideRight, text.width()));
        QColor quiet = option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText);
        painter->setPen(quiet);
        const QRect rest = text.adjusted(captionWidth + option.fontMetrics.horizontalAdvance(QLatin1Char(' ')) * 2, 0, 0, 0);
        if (rest.width() > 0)
            painter->drawText(rest, Qt::AlignVCenter | Qt::AlignLeft,
                              option.fontMetrics.elidedText(place, Qt::ElideRight, rest.width()));
        painter->restore();
    }
};

} // namespace

SonSearchOverlay::SonSearchOverlay(QWidget *tree)
    : QFrame(tree->parentWidget()), tree_(tree), field_(new QLineEdit(this)), list_(new QListWidget(this)) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(field_);
    layout->addWidget(list_);
    field_->setClearButtonEnabled(true);
    list_->setFocusPolicy(Qt::NoFocus); // the keyboard stays in the field
    list_->setUniformItemSizes(true);
    list_->setItemDelegate(new MatchDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    hide();

    field_->installEventFilter(this);
    tree_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, &SonSearchOverlay::update);
    connect(list_, &QListWidget::itemActivated, this, [this] { choose(); });
}

void SonSearchOverlay::open(const QString &typed) {
    show();
    raise();
    field_->setFocus(Qt::ShortcutFocusReason);
    if (typed.isEmpty()) {
        field_->selectAll(); // Ctrl+F: the last search, ready to be typed over
    } else {
        const QSignalBlocker quiet(field_);
        field_->setText(typed);
    }
    update(field_->text());
}

void SonSearchOverlay::close() {
    hide();
    tree_->setFocus(Qt::OtherFocusReason);
}

// As tall as its matches need, up to kVisibleRows of them; the field alone when there are none.
void SonSearchOverlay::place() {
    constexpr int kVisibleRows = 12;
    const QRect area = tree_->geometry();
    const int rows = std::min(list_->count(), kVisibleRows);
    list_->setVisible(rows > 0);
    const QMargins margins = layout()->contentsMargins();
    int height = 2 * frameWidth() + margins.top() + margins.bottom() + field_->sizeHint().height();
    if (rows > 0)
        height += layout()->spacing() + rows * list_->sizeHintForRow(0) + 2 * list_->frameWidth();
    setGeometry(area.x(), area.y(), area.width(), std::min(height, area.height()));
}

void SonSearchOverlay::update(const QString &query) {
    list_->clear();
    const std::vector<SonIndex::Match> matches = index_ ? index_->find(query, kShownMatches) : std::vector<SonIndex::Match>{};
    for (const SonIndex::Match &match : matches) {
        const SonIndex::Entry &entry = index_->entry(match.entry);
        auto *item = new QListWidgetItem(QString::fromStdString(entry.name));
        item->setData(kEntryRole, QVariant::fromValue<qulonglong>(match.entry));
        item->setData(kPlaceRole, QString::fromStdString(entry.root) + QStringLiteral(" › ") +
                                      QString::fromStdString(entry.parent));
        list_->addItem(item);
    }
    if (list_->count() > 0)
        list_->setCurrentRow(0);
    place();
}

void SonSearchOverlay::choose() {
    QListWidgetItem *item = list_->currentItem();
    if (!item)
        return;
    const auto entry = static_cast<std::size_t>(item->data(kEntryRole).toULongLong());
    close();
    emit chosen(entry);
}

bool SonSearchOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == tree_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible())
        place();
    if (watched != field_)
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut && isVisible()) {
        hide(); // the reader went elsewhere; the keyboard stays where they put it
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int rows = list_->count();
        switch (key->key()) {
        case Qt::Key_Escape:
            close();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            choose();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (rows > 0) {
                const int step = key->key() == Qt::Key_Up ? -1 : 1;
                list_->setCurrentRow(std::clamp(list_->currentRow() + step, 0, rows - 1));
            }
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            QApplication::sendEvent(list_, event);
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}
