// Values of the component stream that no component of the layer has yet:
// floating-point properties, written and read back.

#include "rtl/ComponentStream.h"

#include <gtest/gtest.h>

#include <QObject>

class TStreamedRatio : public QObject {
    Q_OBJECT
    Q_PROPERTY(double Ratio READ GetRatio WRITE SetRatio STORED true)

public:
    double GetRatio() const { return FRatio; }
    void SetRatio(double AValue) { FRatio = AValue; }

private:
    double FRatio = 0;
};

namespace {

TEST(ComponentStreamValues, DoublesReadBackExactlyAsWritten)
{
    // Large and small magnitudes are written with a signed exponent.
    for (double value : {0.25, -1.5e300, 1e-300, 0.1, 123456789.0, 5e-324}) {
        SCOPED_TRACE(value);
        TStreamedRatio written;
        written.setObjectName(QStringLiteral("r"));
        written.SetRatio(value);
        const QString text = rtl::ComponentToText(&written);
        TStreamedRatio read;
        ASSERT_NO_THROW(rtl::TextToComponent(text, &read)) << text.toStdString();
        EXPECT_EQ(read.GetRatio(), value) << text.toStdString();
        EXPECT_EQ(rtl::ComponentToText(&read), text);
    }
    TStreamedRatio read;
    rtl::TextToComponent(QStringLiteral("object TStreamedRatio\n  Ratio = 2.5E-3\nend\n"), &read);
    EXPECT_EQ(read.GetRatio(), 2.5e-3);
}

}  // namespace

#include "StreamValuesTest.moc"
