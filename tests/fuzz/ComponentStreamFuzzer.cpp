// The component stream reader on any text (UTF-8 input), into a component
// with a property of every kind the form carries. A text is either refused
// with the read error, or read; what was read writes a text that reads back
// into a new component and writes the same text again.

#include "FuzzCheck.h"
#include "rtl/ComponentStream.h"
#include "rtl/Exceptions.h"
#include "rtl/StringList.h"

#include <QBuffer>
#include <QObject>
#include <QPointer>

// Outside any namespace: the class names are the ones the stream carries.
class TFuzzOptions : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Keep READ GetKeep WRITE SetKeep STORED true)
    Q_PROPERTY(QString Label READ GetLabel WRITE SetLabel STORED true)
    Q_CLASSINFO("StreamDefault:Keep", "False")

public:
    explicit TFuzzOptions(QObject* AOwner) : QObject(AOwner) {}
    bool GetKeep() const { return FKeep; }
    void SetKeep(bool AValue) { FKeep = AValue; }
    QString GetLabel() const { return FLabel; }
    void SetLabel(const QString& AValue) { FLabel = AValue; }

private:
    // The start value agrees with the StreamDefault class info for Keep, as those of FCount and
    // FKind do with theirs; change each pair together.
    bool FKeep = false;
    QString FLabel;
};

// Options has no WRITE accessor, so its values can only be changed through the object that
// GetOptions returns. Active names Options.Keep in its StreamDeferred entry, which ties the two
// properties together in one stream.
class TFuzzComponent : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Text READ GetText WRITE SetText STORED true)
    Q_PROPERTY(bool Flag READ GetFlag WRITE SetFlag STORED true)
    Q_PROPERTY(int Count READ GetCount WRITE SetCount STORED true)
    Q_PROPERTY(qlonglong Big READ GetBig WRITE SetBig STORED true)
    Q_PROPERTY(double Ratio READ GetRatio WRITE SetRatio STORED true)
    Q_PROPERTY(TKind Kind READ GetKind WRITE SetKind STORED true)
    Q_PROPERTY(TStringList* Lines READ GetLines WRITE SetLines STORED true)
    Q_PROPERTY(TFuzzOptions* Options READ GetOptions STORED true)
    Q_PROPERTY(QObject* Peer READ GetPeer WRITE SetPeer STORED true)
    Q_PROPERTY(bool Active READ GetActive WRITE SetActive STORED true)
    Q_CLASSINFO("StreamDefault:Count", "0")
    Q_CLASSINFO("StreamDefault:Kind", "kOne")
    Q_CLASSINFO("StreamDeferred:Active", "Options.Keep")

public:
    // The enumerator names are also text: the StreamDefault entry for Kind spells out kOne, so a
    // rename must be made there too.
    enum TKind { kOne, kTwo, kThree };
    Q_ENUM(TKind)

    explicit TFuzzComponent(QObject* AOwner = nullptr) : QObject(AOwner), FOptions(new TFuzzOptions(this)) {}

    QString GetText() const { return FText; }
    void SetText(const QString& AValue) { FText = AValue; }
    bool GetFlag() const { return FFlag; }
    void SetFlag(bool AValue) { FFlag = AValue; }
    int GetCount() const { return FCount; }
    void SetCount(int AValue) { FCount = AValue; }
    qlonglong GetBig() const { return FBig; }
    void SetBig(qlonglong AValue) { FBig = AValue; }
    double GetRatio() const { return FRatio; }
    void SetRatio(double AValue) { FRatio = AValue; }
    TKind GetKind() const { return FKind; }
    void SetKind(TKind AValue) { FKind = AValue; }
    // Hands out the member itself, not a copy, so the component keeps ownership and edits through
    // the pointer change it directly. The cast is needed because the getter is const.
    TStringList* GetLines() const { return const_cast<TStringList*>(&FLines); }
    // Passes the list on to Assign instead of keeping the pointer, so GetLines goes on returning
    // the same object. AValue is dereferenced and must not be null.
    void SetLines(TStringList* AValue) { FLines.Assign(*AValue); }
    TFuzzOptions* GetOptions() const { return FOptions; }
    QObject* GetPeer() const { return FPeer; }
    void SetPeer(QObject* AValue) { FPeer = AValue; }
    bool GetActive() const { return FActive; }
    void SetActive(bool AValue) { FActive = AValue; }

private:
    QString FText;
    bool FFlag = false;
    int FCount = 0;
    qlonglong FBig = 0;
    double FRatio = 0;
    TKind FKind = kOne;
    TStringList FLines;
    // Created in the constructor with this component as its QObject parent, which deletes it.
    TFuzzOptions* FOptions;
    // Not owned; the QPointer turns null if the object it refers to is destroyed first.
    QPointer<QObject> FPeer;
    bool FActive = false;
};

namespace {

// The components a stream may refer to: the root and two children.
struct TLookup {
    TLookup()
    {
        Root.setObjectName(QStringLiteral("Form1"));
        A.setObjectName(QStringLiteral("Peer1"));
        B.setObjectName(QStringLiteral("Other"));
    }
    // Must stay declared before its two children: they take its address when constructed, and
    // being destroyed first they leave its child list before its destructor would delete them.
    QObject Root;
    QObject A{&Root};
    TFuzzComponent B{&Root};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    // Built on the first input and kept for later ones, so both reads below resolve references
    // against the same objects.
    static TLookup lookup;
    const QByteArray bytes(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
    const QString context = zunfuzz::Shown(QString::fromUtf8(bytes));

    TFuzzComponent first;
    try {
        QBuffer stream;
        // The data is set before opening, since QBuffer ignores setData while open. The raw bytes
        // go in, not the decoded text used for reports.
        stream.setData(bytes);
        stream.open(QIODevice::ReadOnly);
        rtl::ReadComponent(&stream, &first, &lookup.Root);
    } catch (const EReadError&) {
        // A refusal is a valid outcome, and the possibly half-filled component is dropped. An
        // exception of another type is not caught and ends the run.
        return 0;
    }

    QString written;
    try {
        written = rtl::ComponentToText(&first);
    } catch (const EWriteError& e) {
        zunfuzz::Fail("what was read can be written", context + QStringLiteral("\n  error: ") + e.Message());
    }
    // A fresh component, so a value lost from the text shows up as a start value instead of being
    // masked by the first read.
    TFuzzComponent second;
    try {
        rtl::TextToComponent(written, &second, &lookup.Root);
    } catch (const EReadError& e) {
        zunfuzz::Fail("what was written reads back",
                      zunfuzz::Shown(written) + QStringLiteral("\n  error: ") + e.Message());
    }
    // The two written texts are compared, not the input, which may spell the same values
    // differently.
    ZUN_FUZZ_CHECK(rtl::ComponentToText(&second) == written, zunfuzz::Shown(written));
    return 0;
}

#include "ComponentStreamFuzzer.moc"
