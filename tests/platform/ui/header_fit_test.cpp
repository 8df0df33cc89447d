/*
 * Draws header captions into images and compares the pixels, to check that elideHeaderCaptions
 * makes a header shorten a caption that is too wide. The header's style draws the full caption,
 * the application's style draws a text shortened beforehand, and both images must be equal. This
 * is done with plain and with bold captions.
 */
#include "platform/ui/header_fit.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

struct CaptionCase
{
    const char *name;
    bool selected; // a selected row draws the captions bold
};

class HeaderCaptionTest : public ::testing::TestWithParam<CaptionCase>
{
protected:
    // Draws only the label on white, at the same size and with the header's font, so two images of
    // one text differ only in how the styles treat it.
    static QImage draw(const QStyle &style, const QHeaderView &header, const QString &text, bool selected)
    {
        QStyleOptionHeader option;
        option.initFrom(&header);
        option.rect = QRect(0, 0, 60, 22);
        option.text = text;
        option.textAlignment = Qt::AlignCenter;
        if (selected)
            option.state |= QStyle::State_On;
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(header.font());
        style.drawControl(QStyle::CE_HeaderLabel, &option, &painter, &header);
        return image;
    }
};

TEST_P(HeaderCaptionTest, ACaptionWiderThanItsSectionIsCutAtItsEnd)
{
    QStandardItemModel model(1, 1);
    QTableView view;
    view.setModel(&model);
    QHeaderView *header = view.horizontalHeader();
    elideHeaderCaptions(header);

    const QString caption = QStringLiteral("Zeitplanung");
    // Bold letters are usually wider, so measuring with the plain font could put the cut at
    // another letter than the one drawn.
    QFont font = header->font();
    font.setBold(GetParam().selected);
    // 60 is the width of the rectangle in draw; the two have to change together.
    const QString elided = QFontMetrics(font).elidedText(caption, Qt::ElideRight, 60);
    // If the caption fitted into 60 pixels, nothing would be cut and the comparisons below would
    // prove nothing.
    ASSERT_TRUE(elided.startsWith(u'Z') && elided.endsWith(QChar(0x2026))) << elided.toStdString();

    // What the header draws is the caption's start and "…", as the plain
    // style draws that shortened text.
    const QImage drawn = draw(*header->style(), *header, caption, GetParam().selected);
    EXPECT_EQ(drawn, draw(*QApplication::style(), *header, elided, GetParam().selected));
    EXPECT_NE(drawn, draw(*QApplication::style(), *header, caption, GetParam().selected))
        << "the plain style clips the whole caption around its centre";
    // A caption that fits is drawn as it is.
    EXPECT_EQ(draw(*header->style(), *header, QStringLiteral("No"), GetParam().selected),
              draw(*QApplication::style(), *header, QStringLiteral("No"), GetParam().selected));
}

// The names become part of the test names, where googletest allows no blanks.
INSTANTIATE_TEST_SUITE_P(Rows, HeaderCaptionTest,
                         ::testing::Values(CaptionCase{"NoRowSelected", false}, CaptionCase{"ARowSelected", true}),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
