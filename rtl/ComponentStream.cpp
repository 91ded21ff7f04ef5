/*
 * Turns a component's Qt properties into a text block and back. Writing is one recursive walk over
 * the meta-object. Reading first parses the whole block into a list of assignments, then sets
 * plain values and lists, then references, then deferred values. A syntax error or a wrong class
 * therefore leaves the component untouched, while a bad value found later leaves it partly set.
 * Both directions use the same helpers to tell string lists, sub-objects and references apart, so
 * a change to one of these alters the written form and the accepted form together.
 */
#include "rtl/ComponentStream.h"

#include "rtl/Exceptions.h"
#include "rtl/StringList.h"

#include <QBuffer>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace rtl {

namespace {

const int KStringListType = qMetaTypeId<TStringList*>();

// Writer and reader both ask this before IsObject, so a string list never reaches the object
// branch.
bool IsStringList(const QMetaProperty& AProp) { return AProp.metaType().id() == KStringListType; }
bool IsObject(const QMetaProperty& AProp) { return AProp.metaType().flags().testFlag(QMetaType::PointerToQObject); }

// The most-derived declaration of every property name, in the order the
// names first appear (base classes first).
std::vector<QMetaProperty> Properties(const QMetaObject* AMeta)
{
    std::vector<QMetaProperty> props;
    QSet<QByteArray> seen;
    for (int i = 0; i < AMeta->propertyCount(); ++i) {
        const QByteArray name = AMeta->property(i).name();
        if (seen.contains(name))
            continue;
        seen.insert(name);
        // indexOfProperty searches from the derived class upwards. When a subclass redeclares
        // Timeout, the loop meets the base's entry first but stores the subclass's one, and the
        // later index is skipped as seen.
        props.push_back(AMeta->property(AMeta->indexOfProperty(name.constData())));
    }
    return props;
}

// Keeps a missing key apart from an empty value. Both uses depend on it: an empty default matches
// an empty text, and an empty gate lets a property through.
bool ClassInfo(const QMetaObject* AMeta, const QByteArray& AKey, QString* AValue)
{
    // The search goes from the derived class to its bases, so a subclass inherits an entry and can
    // override it by repeating the key.
    const int i = AMeta->indexOfClassInfo(AKey.constData());
    if (i < 0)
        return false;
    *AValue = QString::fromUtf8(AMeta->classInfo(i).value());
    return true;
}

// An object that belongs to its owner's description rather than being a
// component of its own.
bool IsSubObject(const QObject* AOwner, const QObject* AValue)
{
    // Giving such an object a name changes its form: the writer then emits a reference to it, and
    // Resolve refuses dotted paths through it.
    return AValue && AValue->parent() == AOwner && AValue->objectName().isEmpty();
}

QString PropertyError(const QObject* AObject, const QString& AProp, const QString& AText)
{
    // Sub-objects have no name, so their errors show the class instead. A named component gives,
    // for example, "Error reading IBCConnection1.Timeout: Invalid property value".
    return QStringLiteral("Error reading %1.%2: %3")
        .arg(AObject->objectName().isEmpty() ? QString::fromLatin1(AObject->metaObject()->className())
                                             : AObject->objectName(),
             AProp, AText);
}

// --- writing -------------------------------------------------------------

class TWriter {
public:
    // Holds an incomplete block if a property throws; ComponentToText then drops it together with
    // the writer.
    QString Out;

    void Write(const QObject* AComponent)
    {
        const QString name = AComponent->objectName();
        const QString cls = QString::fromLatin1(AComponent->metaObject()->className());
        // The colon is what lets the reader tell a name from a class, so a nameless component is
        // written without one.
        Out += name.isEmpty() ? QStringLiteral("object %1\n").arg(cls) : QStringLiteral("object %1: %2\n").arg(name, cls);
        WriteProperties(AComponent, QString(), 0);
        Out += QStringLiteral("end\n");
    }

private:
    void Line(const QString& APath, const QString& AValue) { Out += QStringLiteral("  %1 = %2\n").arg(APath, AValue); }

    // APrefix is empty for the component itself and ends with a dot below it. With "Options." the
    // property KeepDesignConnected becomes the path "Options.KeepDesignConnected". Stream defaults
    // are looked up in the class of AObject, so each sub-object follows its own class's entries.
    void WriteProperties(const QObject* AObject, const QString& APrefix, int ADepth)
    {
        // The component is depth 0, so eight levels of sub-objects pass and the ninth throws.
        if (ADepth > 8)
            throw EWriteError(QStringLiteral("Sub-objects nested too deeply at %1").arg(APrefix));
        const QMetaObject* meta = AObject->metaObject();
        for (const QMetaProperty& prop : Properties(meta)) {
            const QString name = QString::fromLatin1(prop.name());
            // The name already stands in the block's first line, and the reader refuses objectName
            // as a property.
            if (name == QLatin1String("objectName") || !prop.isStored() || !prop.isReadable())
                continue;
            const QString path = APrefix + name;
            const QVariant value = prop.read(AObject);

            if (IsStringList(prop)) {
                // The reader sets a list through the property's setter, so a read-only list could
                // not be read back.
                if (!prop.isWritable())
                    continue;
                const TStringList* list = value.value<TStringList*>();
                QString text = path + QStringLiteral(".Strings = (");
                // A null list is written like an empty one, as "()", and so reads back as an empty
                // list. Lists are written without looking at any stream default.
                if (list)
                    for (int i = 0; i < list->GetCount(); ++i)
                        text += QStringLiteral("\n    ") + QuoteStreamText(list->GetString(i));
                Out += QStringLiteral("  ") + text + QStringLiteral(")\n");
                continue;
            }
            if (IsObject(prop)) {
                const QObject* object = value.value<QObject*>();
                if (!object)
                    continue;
                // Comes before the test for a setter on purpose: a sub-object's values are set
                // through the object itself, so its own property may be read-only.
                if (IsSubObject(AObject, object)) {
                    WriteProperties(object, path + QLatin1Char('.'), ADepth + 1);
                    continue;
                }
                if (!prop.isWritable())
                    continue;
                // A reference carries nothing but the name, so the reader would have no means of
                // finding a nameless object.
                if (object->objectName().isEmpty())
                    throw EWriteError(QStringLiteral("Cannot write %1: the component it refers to has no name").arg(path));
                Line(path, object->objectName());
                continue;
            }
            if (!prop.isWritable())
                continue;

            // The two differ only for texts: for O'Neil, plain is O'Neil and written is 'O''Neil'.
            // The default is compared with plain, which is why it is declared without quotes.
            QString plain;    // the value as a stream default names it
            QString written;  // the value as the stream carries it
            if (prop.isEnumType()) {
                const QMetaEnum e = prop.enumerator();
                const int v = value.toInt();
                // A flag value can combine several keys and so has no single name; it ends in the
                // same error as a number outside the enumeration.
                const char* key = e.isFlag() ? nullptr : e.valueToKey(v);
                if (!key)
                    throw EWriteError(QStringLiteral("Cannot write %1: value %2 has no name").arg(path).arg(v));
                plain = written = QString::fromLatin1(key);
            } else {
                switch (prop.metaType().id()) {
                case QMetaType::Bool:
                    plain = written = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
                    break;
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::Short:
                case QMetaType::UShort:
                case QMetaType::Long:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                case QMetaType::ULong:
                    plain = written = value.toString();
                    break;
                case QMetaType::Double:
                    // Seventeen significant digits bring back the same double. The price is that
                    // 0.1 is written as 0.10000000000000001, and a stream default must be spelled
                    // that way to match.
                    plain = written = QString::number(value.toDouble(), 'g', 17);
                    break;
                case QMetaType::QString:
                    plain = value.toString();
                    written = QuoteStreamText(plain);
                    break;
                default:
                    // Throwing keeps a property of an unsupported type from vanishing unnoticed
                    // from the saved text.
                    throw EWriteError(QStringLiteral("Cannot write %1: values of type %2 have no text form")
                                          .arg(path, QString::fromLatin1(prop.typeName())));
                }
            }
            QString def;
            // The comparison is by text. A skipped property is absent from the block, so reading
            // leaves whatever the target holds; the result is right only if a fresh object already
            // starts with the declared default.
            if (ClassInfo(meta, QByteArray("StreamDefault:") + prop.name(), &def) && def == plain)
                continue;
            Line(path, written);
        }
    }
};

// --- reading -------------------------------------------------------------

enum class TTok { End, Ident, Text, Number, Equal, Colon, Open, Close };

struct TToken {
    TTok Kind = TTok::End;
    QString Text;
    int Line = 0;
};

class TLexer {
public:
    explicit TLexer(const QString& AText) : FText(AText) {}

    TToken Next()
    {
        SkipBlanks();
        TToken t;
        t.Line = FLine;
        // The token starts out as End, so further calls at the end of the text keep giving End.
        if (FPos >= FText.size())
            return t;
        const QChar c = FText.at(FPos);
        if (c == QLatin1Char('=')) {
            ++FPos;
            t.Kind = TTok::Equal;
        } else if (c == QLatin1Char(':')) {
            ++FPos;
            t.Kind = TTok::Colon;
        } else if (c == QLatin1Char('(')) {
            ++FPos;
            t.Kind = TTok::Open;
        } else if (c == QLatin1Char(')')) {
            ++FPos;
            t.Kind = TTok::Close;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            // Either mark can open a text, since a value may begin with a control character, as in
            // #9'a'.
            t.Kind = TTok::Text;
            t.Text = ReadText();
        } else if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+')) {
            t.Kind = TTok::Number;
            // The first character, digit or sign, is taken here, so the loop can look one
            // character back. The check is loose: "1.2.3" passes as one token and is refused when
            // Assign converts it.
            const qsizetype start = FPos++;
            // Digits, a point, an exponent mark and the exponent's sign
            // ("-1.5e+300", as doubles are written).
            while (FPos < FText.size()) {
                const QChar d = FText.at(FPos);
                const bool exponent = d == QLatin1Char('e') || d == QLatin1Char('E');
                // A sign belongs to the number only straight after the exponent mark, so "1e-5" is
                // one token while "1+2" splits into "1" and "+2".
                const bool sign = (d == QLatin1Char('+') || d == QLatin1Char('-'))
                                  && (FText.at(FPos - 1) == QLatin1Char('e') || FText.at(FPos - 1) == QLatin1Char('E'));
                if (!d.isDigit() && d != QLatin1Char('.') && !exponent && !sign)
                    break;
                ++FPos;
            }
            t.Text = FText.mid(start, FPos - start);
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            t.Kind = TTok::Ident;
            const qsizetype start = FPos;
            // The dot counts as part of the word, so a whole path such as
            // "Options.KeepDesignConnected" arrives as one token and is split in Resolve.
            while (FPos < FText.size() && (FText.at(FPos).isLetterOrNumber() || FText.at(FPos) == QLatin1Char('_') ||
                                           FText.at(FPos) == QLatin1Char('.') || FText.at(FPos) == QLatin1Char('$')))
                ++FPos;
            t.Text = FText.mid(start, FPos - start);
        } else {
            Fail(QStringLiteral("unexpected character '%1'").arg(c));
        }
        return t;
    }

    // Lines are counted in SkipBlanks alone and no token spans a line break, so after Next the
    // number is that of the token just read.
    [[noreturn]] void Fail(const QString& AWhat) const
    {
        throw EReadError(QStringLiteral("Invalid component stream at line %1: %2").arg(FLine).arg(AWhat));
    }

private:
    void SkipBlanks()
    {
        while (FPos < FText.size() && FText.at(FPos).isSpace()) {
            if (FText.at(FPos) == QLatin1Char('\n'))
                ++FLine;
            ++FPos;
        }
    }

    // Joins quoted pieces and character codes that touch each other: 'a'#13#10'b' gives a, CR, LF,
    // b. A blank between pieces ends the text, so 'a' 'b' is two tokens.
    QString ReadText()
    {
        QString out;
        while (FPos < FText.size()) {
            const QChar c = FText.at(FPos);
            if (c == QLatin1Char('\'')) {
                ++FPos;
                for (;;) {
                    if (FPos >= FText.size())
                        Fail(QStringLiteral("unterminated text"));
                    const QChar d = FText.at(FPos++);
                    // The writer puts a line break as #10 outside the quotes, so a raw one here
                    // means that the closing quote is missing.
                    if (d == QLatin1Char('\n'))
                        Fail(QStringLiteral("line break inside a text"));
                    if (d == QLatin1Char('\'')) {
                        // A doubled quote stands for one and the text goes on; a single one closes
                        // the piece. 'It''s' gives It's.
                        if (FPos < FText.size() && FText.at(FPos) == QLatin1Char('\'')) {
                            out += QLatin1Char('\'');
                            ++FPos;
                            continue;
                        }
                        break;
                    }
                    out += d;
                }
            } else if (c == QLatin1Char('#')) {
                ++FPos;
                const qsizetype start = FPos;
                while (FPos < FText.size() && FText.at(FPos).isDigit())
                    ++FPos;
                bool ok = false;
                const uint code = FText.mid(start, FPos - start).toUInt(&ok);
                // A # without digits leaves an empty string, which fails the conversion, as does a
                // number too large for uint. The limit is the highest Unicode code point.
                if (!ok || code > 0x10FFFF)
                    Fail(QStringLiteral("bad character code"));
                out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
            } else {
                break;
            }
        }
        return out;
    }

    QString FText;
    qsizetype FPos = 0;
    int FLine = 1;
};

// One parsed "path = value", kept until the whole block has proved well formed. IsList also tells
// an empty list from a single value; for a list, Value stays unset.
struct TAssignment {
    QString Path;
    TToken Value;
    QStringList Lines;  // for string lists
    bool IsList = false;
};

class TReader {
public:
    // Neither object is owned. ARoot may be null, and then any reference in the text fails.
    TReader(QObject* AComponent, QObject* ARoot) : FComponent(AComponent), FRoot(ARoot) {}

    void Read(const QString& AText)
    {
        TLexer lex(AText);
        TToken t = lex.Next();
        if (t.Kind != TTok::Ident || t.Text.compare(QLatin1String("object"), Qt::CaseInsensitive) != 0)
            lex.Fail(QStringLiteral("'object' expected"));
        TToken first = lex.Next();
        if (first.Kind != TTok::Ident)
            lex.Fail(QStringLiteral("component name expected"));
        QString name, cls;
        t = lex.Next();
        // What follows the first word decides its meaning: in "A: B" it is the name and B the
        // class, while without a colon it is the class and the name stays empty.
        if (t.Kind == TTok::Colon) {
            TToken c = lex.Next();
            if (c.Kind != TTok::Ident)
                lex.Fail(QStringLiteral("class name expected"));
            name = first.Text;
            cls = c.Text;
            t = lex.Next();
        } else {
            cls = first.Text;
        }
        const QString own = QString::fromLatin1(FComponent->metaObject()->className());
        // The class must match exactly, including case; a block of a base class is refused too.
        // The words "object" and "end" are matched without regard to case.
        if (cls != own)
            throw EReadError(QStringLiteral("Stream holds a %1, not a %2").arg(cls, own));

        std::vector<TAssignment> assignments;
        for (;;) {
            if (t.Kind == TTok::Ident && t.Text.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0)
                break;
            if (t.Kind != TTok::Ident)
                lex.Fail(QStringLiteral("property name or 'end' expected"));
            TAssignment a;
            a.Path = t.Text;
            if (lex.Next().Kind != TTok::Equal)
                lex.Fail(QStringLiteral("'=' expected after %1").arg(a.Path));
            TToken v = lex.Next();
            if (v.Kind == TTok::Open) {
                a.IsList = true;
                // A missing ')' cannot loop forever, because the End token is not a text and fails
                // inside.
                for (TToken item = lex.Next(); item.Kind != TTok::Close; item = lex.Next()) {
                    if (item.Kind != TTok::Text)
                        lex.Fail(QStringLiteral("text or ')' expected in %1").arg(a.Path));
                    a.Lines << item.Text;
                }
            } else if (v.Kind == TTok::Ident || v.Kind == TTok::Text || v.Kind == TTok::Number) {
                a.Value = v;
            } else {
                lex.Fail(QStringLiteral("value expected for %1").arg(a.Path));
            }
            assignments.push_back(std::move(a));
            t = lex.Next();
        }
        if (lex.Next().Kind != TTok::End)
            lex.Fail(QStringLiteral("nothing may follow 'end'"));

        // From here on the component changes. The name is set first, so a reference to the
        // component's new name can already be found; a block without a name clears the old one.
        FComponent->setObjectName(name);
        for (const TAssignment& a : assignments)
            Assign(a);
        // References wait until plain values are set, and deferred values wait for both, so the
        // order of lines in the text does not decide what a gate or a deferred setter finds.
        for (const auto& fix : FReferences)
            fix();
        for (const auto& deferred : FDeferred)
            deferred();
    }

private:
    // Walks "A.B.C" to the object holding C; AProp receives C's declaration.
    QObject* Resolve(const QString& APath, QString* ALast, bool* AIsList)
    {
        QStringList parts = APath.split(QLatin1Char('.'));
        *AIsList = false;
        // Asking for two parts leaves a property that is itself called Strings alone.
        // "DBParams.Strings" yields the last name DBParams and the list mark.
        if (parts.size() >= 2 && parts.last() == QLatin1String("Strings")) {
            parts.removeLast();
            *AIsList = true;
        }
        QObject* object = FComponent;
        // Stops before the last part, which names the property to set and not an object to enter.
        for (int i = 0; i + 1 < parts.size(); ++i) {
            const QMetaObject* meta = object->metaObject();
            const int index = meta->indexOfProperty(parts[i].toLatin1().constData());
            if (index < 0 || !IsObject(meta->property(index)))
                throw EReadError(PropertyError(object, parts[i], QStringLiteral("Property %1 does not exist").arg(parts[i])));
            QObject* sub = meta->property(index).read(object).value<QObject*>();
            // Refuses a null object and any object that is named or has another parent, so a
            // dotted path cannot change a different component through a reference to it.
            if (!IsSubObject(object, sub))
                throw EReadError(PropertyError(object, parts[i], QStringLiteral("Property %1 has no sub-properties").arg(parts[i])));
            object = sub;
        }
        *ALast = parts.last();
        return object;
    }

    void Assign(const TAssignment& A)
    {
        QString last;
        bool isList = false;
        QObject* object = Resolve(A.Path, &last, &isList);
        const QMetaObject* meta = object->metaObject();
        const int index = meta->indexOfProperty(last.toLatin1().constData());
        if (index < 0 || last == QLatin1String("objectName"))
            throw EReadError(PropertyError(object, last, QStringLiteral("Property %1 does not exist").arg(last)));
        const QMetaProperty prop = meta->property(index);
        // Captures by reference, so it serves only while Assign runs. The queued setters below
        // outlive this call and build their messages from copies.
        const auto invalid = [&] {
            return EReadError(PropertyError(object, last, QStringLiteral("Invalid property value")));
        };

        // Three things must agree: the property's type, the ".Strings" ending and the parentheses.
        // "DBParams = 'x'" and "Timeout.Strings = ()" both fail here.
        if (isList != IsStringList(prop) || isList != A.IsList)
            throw invalid();
        if (isList) {
            // The list is destroyed when this block ends, so the property's setter has to copy the
            // lines and must not keep the pointer. Lists are written at once, whatever
            // StreamDeferred says.
            auto list = std::make_unique<TStringList>(A.Lines);
            if (!prop.write(object, QVariant::fromValue(list.get())))
                throw invalid();
            return;
        }
        if (IsObject(prop)) {
            if (A.Value.Kind != TTok::Ident)
                throw invalid();
            const QString target = A.Value.Text;
            FReferences.push_back([this, object, prop, target, last] {
                QObject* found = nullptr;
                // findChild looks only at descendants, so the root's own name is compared
                // separately.
                if (FRoot)
                    found = FRoot->objectName() == target ? FRoot : FRoot->findChild<QObject*>(target);
                const QMetaObject* wanted = prop.metaType().metaObject();
                // The class check is skipped when the meta-type knows no class for the pointer;
                // write then has the last word.
                if (!found || (wanted && !found->metaObject()->inherits(wanted)))
                    throw EReadError(PropertyError(object, last, QStringLiteral("Invalid reference to %1").arg(target)));
                // Gives write a variant of the property's own pointer type, made from the address
                // of the pointer. Qt's moc needs QObject as the first base class, so the pointer
                // value is the same for both types.
                QVariant v(prop.metaType(), &found);
                if (!prop.write(object, v))
                    throw EReadError(PropertyError(object, last, QStringLiteral("Invalid property value")));
            });
            return;
        }

        QVariant value;
        if (prop.isEnumType()) {
            bool ok = false;
            const int v = prop.enumerator().keyToValue(A.Value.Text.toLatin1().constData(), &ok);
            // The token's kind is tested as well, so a key name in quotes is refused although the
            // lookup found it.
            if (A.Value.Kind != TTok::Ident || !ok)
                throw invalid();
            // The enumeration's own type, from its numeric value.
            QVariant number(v);
            if (!number.convert(prop.metaType()))
                throw invalid();
            value = number;
        } else {
            switch (prop.metaType().id()) {
            case QMetaType::Bool:
                if (A.Value.Kind != TTok::Ident)
                    throw invalid();
                if (A.Value.Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                    value = true;
                else if (A.Value.Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                    value = false;
                else
                    throw invalid();
                break;
            case QMetaType::QString:
                if (A.Value.Kind != TTok::Text)
                    throw invalid();
                value = A.Value.Text;
                break;
            case QMetaType::Double: {
                bool ok = false;
                const double d = A.Value.Text.toDouble(&ok);
                // A whole number such as 5 is accepted for a double, while a quoted '5' is not.
                if (A.Value.Kind != TTok::Number || !ok)
                    throw invalid();
                value = d;
                break;
            }
            default: {
                bool ok = false;
                const qlonglong n = A.Value.Text.toLongLong(&ok);
                if (A.Value.Kind != TTok::Number || !ok)
                    throw invalid();
                value = n;
                // Converting back catches values that do not fit: 70000 for a short property
                // cannot come back as 70000, so it is an error and not a silently changed number.
                if (!value.convert(prop.metaType()) || value.toLongLong() != n)
                    throw invalid();
            }
            }
        }
        // Tested before the deferral, so a read-only property is refused even if its gate would
        // turn out closed.
        if (!prop.isWritable())
            throw invalid();

        QString gate;
        // The entry is sought in the class that holds the property, and the gate path starts at
        // that same object. For a property of a sub-object this is the sub-object and not the
        // component being read.
        if (ClassInfo(meta, QByteArray("StreamDeferred:") + prop.name(), &gate)) {
            FDeferred.push_back([object, prop, value, gate, last] {
                // A closed gate drops the value without an error. Its kind and range were checked
                // above, so a malformed value fails whatever the gate says.
                if (!GateOpen(object, gate))
                    return;
                if (!prop.write(object, value))
                    throw EReadError(PropertyError(object, last, QStringLiteral("Invalid property value")));
            });
            return;
        }
        if (!prop.write(object, value))
            throw invalid();
    }

    // Follows the path one property at a time: "Options.KeepDesignConnected" reads Options as an
    // object, then the last part as a boolean. An unknown name or a null object on the way counts
    // as closed.
    static bool GateOpen(QObject* AObject, const QString& AGate)
    {
        if (AGate.isEmpty())
            return true;
        QObject* object = AObject;
        const QStringList parts = AGate.split(QLatin1Char('.'));
        for (int i = 0; i < parts.size(); ++i) {
            if (!object)
                return false;
            const QVariant v = object->property(parts[i].toLatin1().constData());
            if (!v.isValid())
                return false;
            if (i + 1 == parts.size())
                return v.toBool();
            object = v.value<QObject*>();
        }
        return false;
    }

    QObject* FComponent;
    QObject* FRoot;
    // Filled by Assign, run at the end of Read and not cleared, so a reader serves for one Read.
    // The entries hold plain object pointers, which must stay alive until then.
    std::vector<std::function<void()>> FReferences;
    std::vector<std::function<void()>> FDeferred;
};

}  // namespace

// Quotes are opened and closed as the kind of character changes: It's followed by a tab becomes
// 'It''s'#9. ReadText undoes this.
QString QuoteStreamText(const QString& AText)
{
    QString out;
    bool inQuotes = false;
    // Works on whole code points and not UTF-16 units, so a surrogate pair is handled as one
    // character.
    const QList<uint> codes = AText.toUcs4();
    for (uint code : codes) {
        const bool control = code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0) || code == 0x2028 ||
                             code == 0x2029 || code == 0xfffd;
        if (control) {
            if (inQuotes) {
                out += QLatin1Char('\'');
                inQuotes = false;
            }
            out += QLatin1Char('#') + QString::number(code);
        } else {
            if (!inQuotes) {
                out += QLatin1Char('\'');
                inQuotes = true;
            }
            if (code == '\'')
                out += QLatin1String("''");
            else
                out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        }
    }
    if (inQuotes)
        out += QLatin1Char('\'');
    // An empty text still needs a token. With nothing after the '=', the reader would take the
    // next line's property name as the value.
    if (out.isEmpty())
        out = QStringLiteral("''");
    return out;
}

QString ComponentToText(const QObject* AComponent)
{
    TWriter w;
    w.Write(AComponent);
    return w.Out;
}

void WriteComponent(QIODevice* AStream, const QObject* AComponent)
{
    // The text is complete before the first byte goes out, so a property that cannot be written
    // leaves the stream untouched.
    const QByteArray bytes = ComponentToText(AComponent).toUtf8();
    // Catches a short write as well as the -1 of a failed one; some bytes may already be in the
    // stream by then.
    if (AStream->write(bytes) != bytes.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}

void TextToComponent(const QString& AText, QObject* AComponent, QObject* ALookupRoot)
{
    TReader(AComponent, ALookupRoot).Read(AText);
}

void ReadComponent(QIODevice* AStream, QObject* AComponent, QObject* ALookupRoot)
{
    // Takes everything from the present position to the end. Since nothing may follow "end", a
    // stream can hold only one block from there on.
    const QByteArray bytes = AStream->readAll();
    TextToComponent(QString::fromUtf8(bytes), AComponent, ALookupRoot);
}

}  // namespace rtl
