#include "cli/Cli.h"

#include "cli/Generator.h"
#include "common/uGeneral.h"
#include "operations/DeletedTasks.h"
#include "operations/TaskCommands.h"
#include "operations/TaskHistory.h"
#include "platform/Error.h"
#include "platform/FileLock.h"
#include "platform/FileWriter.h"
#include "platform/SystemFormats.h"
#include "storage/ClientTable.h"
#include "storage/Datapacket.h"
#include "storage/ListBackups.h"
#include "storage/TaskSchema.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QScopeGuard>
#include <QSet>
#include <QTextStream>
#include <algorithm>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace ql {

namespace {

bool processEndsAfterCommand = false;
ReportPainter reportPainter = nullptr;
// Where runCli's warnings go while a command runs.
QTextStream *warnings = nullptr;

// Under AddressSanitizer the leak checker would count a table left to the system as lost memory and
// fail the run: there it is freed as usual, so that the check still finds real leaks.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool leaveTableToSystem = false;
#else
constexpr bool leaveTableToSystem = true;
#endif

const char usageText[]
    = "Usage:\n"
      "  quillon-cli dump FILE [--filter EXPR] [--index NAME] [--locale NAME]\n"
      "  quillon-cli copy IN OUT [--plain]\n"
      "  quillon-cli new OUT\n"
      "  quillon-cli generate OUT COUNT [--seed N] [--distinct]\n"
      "  quillon-cli add FILE TEXT [--priority P] [--difficulty D] [--category C]\n"
      "                            [--assigned-to NAME] [--today YYYY-MM-DD]\n"
      "  quillon-cli do FILE ID start|pause|cancel|complete|bookmark|actioned|delete\n"
      "  quillon-cli do FILE ID progress N\n"
      "  quillon-cli do FILE ID date last-actioned|started|due|completed|created YYYY-MM-DD\n"
      "                            (do takes [--today YYYY-MM-DD] too)\n"
      "  quillon-cli report FILE OUT.pdf [--filter EXPR] [--index NAME] [--locale NAME] [--force]\n"
      "  quillon-cli history FILE ID [--json]\n"
      "  quillon-cli backups FILE\n"
      "  quillon-cli restore FILE ID\n";

// A command line that cannot be run; the text says why.
struct UsageError
{
    QString reason;
};

struct CommandSyntax
{
    const char *name;
    int positionals;
    QStringList valueOptions;
    QStringList flags;
    int maxPositionals = 0; // more than `positionals` allowed up to this many
};

const CommandSyntax commands[] = {
    { "dump", 1, { QStringLiteral("filter"), QStringLiteral("index"), QStringLiteral("locale") }, {} },
    { "copy", 2, {}, { QStringLiteral("plain") } },
    { "new", 1, {}, {} },
    { "generate", 2, { QStringLiteral("seed") }, { QStringLiteral("distinct") } },
    { "add", 2,
        { QStringLiteral("priority"), QStringLiteral("difficulty"), QStringLiteral("category"),
            QStringLiteral("assigned-to"), QStringLiteral("today") },
        {} },
    { "do", 3, { QStringLiteral("today") }, {}, 5 },
    { "report", 2, { QStringLiteral("filter"), QStringLiteral("index"), QStringLiteral("locale") },
        { QStringLiteral("force") } },
    { "history", 2, {}, { QStringLiteral("json") } },
    { "backups", 1, {}, {} },
    { "restore", 2, {}, {} },
};

struct CommandLine
{
    QString command;
    QStringList positionals;
    QMap<QString, QString> values;
    QSet<QString> flags;

    std::optional<QString> value(const QString &name) const
    {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<QString>(*it);
    }
};

CommandLine parseCommandLine(const QStringList &args)
{
    if (args.isEmpty())
        throw UsageError { QStringLiteral("no command given") };
    CommandLine line;
    line.command = args.first();
    const CommandSyntax *syntax = nullptr;
    for (const CommandSyntax &candidate : commands) {
        if (line.command == QLatin1String(candidate.name))
            syntax = &candidate;
    }
    if (!syntax)
        throw UsageError { QStringLiteral("unknown command '%1'").arg(line.command) };

    bool optionsEnded = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (optionsEnded || !arg.startsWith(QLatin1String("--"))) {
            line.positionals.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const qsizetype equals = arg.indexOf(u'=');
        const QString name = arg.mid(2, equals < 0 ? -1 : equals - 2);
        if (line.values.contains(name) || line.flags.contains(name))
            throw UsageError { QStringLiteral("option --%1 given twice").arg(name) };
        if (syntax->valueOptions.contains(name)) {
            if (equals >= 0)
                line.values.insert(name, arg.mid(equals + 1));
            else if (i + 1 < args.size())
                line.values.insert(name, args.at(++i));
            else
                throw UsageError { QStringLiteral("option --%1 needs a value").arg(name) };
        } else if (syntax->flags.contains(name) && equals < 0) {
            line.flags.insert(name);
        } else {
            throw UsageError { QStringLiteral("unknown option '%1' for %2").arg(arg, line.command) };
        }
    }
    const int most = std::max(syntax->positionals, syntax->maxPositionals);
    if (line.positionals.size() < syntax->positionals || line.positionals.size() > most)
        throw UsageError { QStringLiteral("%1 takes %2 argument(s), %3 given")
                               .arg(line.command)
                               .arg(most == syntax->positionals
                                       ? QString::number(most)
                                       : QStringLiteral("%1 to %2").arg(syntax->positionals).arg(most))
                               .arg(line.positionals.size()) };
    return line;
}

// Text as stored, on one line: the escapes keep every row on a line and every value between tabs.
void appendEscaped(QString &out, const QString &text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        default:
            out += c;
            break;
        }
    }
}

QString escaped(const QString &text)
{
    QString out;
    appendEscaped(out, text);
    return out;
}

// Appends `value` with at least `digits` digits, zero-padded.
void appendNumber(QString &out, int value, int digits)
{
    char buffer[16];
    int n = 0;
    unsigned int v = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        buffer[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0 || n < digits);
    if (value < 0)
        out += u'-';
    while (n > 0)
        out += QLatin1Char(buffer[--n]);
}

void appendDate(QString &out, const QDate &d)
{
    appendNumber(out, d.year(), 4);
    out += u'-';
    appendNumber(out, d.month(), 2);
    out += u'-';
    appendNumber(out, d.day(), 2);
}

void appendTime(QString &out, const QTime &t)
{
    appendNumber(out, t.hour(), 2);
    out += u':';
    appendNumber(out, t.minute(), 2);
    out += u':';
    appendNumber(out, t.second(), 2);
    out += u'.';
    appendNumber(out, t.msec(), 3);
}

// The dump's text of a non-null value, independent of the system formats so that scripts can rely
// on it. Dumps of 100,000 tasks print millions of values, hence appending in place.
void appendValue(QString &out, const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        break;
    case Value::Kind::Integer:
        out += QString::number(value.toInteger());
        break;
    case Value::Kind::Float:
        out += QString::number(value.toFloat(), 'g', QLocale::FloatingPointShortest);
        break;
    case Value::Kind::Boolean:
        out += value.toBoolean() ? QLatin1String("TRUE") : QLatin1String("FALSE");
        break;
    case Value::Kind::Date:
        appendDate(out, value.toDate());
        break;
    case Value::Kind::DateTime:
        appendDate(out, value.toDate());
        out += u'T';
        appendTime(out, value.toTime());
        break;
    case Value::Kind::Time:
        appendTime(out, value.toTime());
        break;
    case Value::Kind::Text:
        appendEscaped(out, value.text());
        break;
    }
}

QLocale requestedLocale(const QString &name)
{
    const QLocale locale(name);
    // QLocale gives C for any name it does not know; only a real C or POSIX request may mean that.
    const QString base = name.section(u'.', 0, 0).section(u'@', 0, 0);
    if (locale.language() == QLocale::C && base.compare(QLatin1String("C"), Qt::CaseInsensitive) != 0
        && base.compare(QLatin1String("POSIX"), Qt::CaseInsensitive) != 0)
        throw UsageError { QStringLiteral("unknown locale '%1'").arg(name) };
    return locale;
}

// Pins the system formats for one run and restores the earlier ones afterwards, so that a caller
// that runs several commands in one process is not left with another locale.
class LocalePin
{
public:
    explicit LocalePin(const QLocale &locale)
        : m_previous(SystemFormats::current().locale())
    {
        SystemFormats::pin(locale);
    }
    ~LocalePin() { SystemFormats::pin(m_previous); }
    LocalePin(const LocalePin &) = delete;
    LocalePin &operator=(const LocalePin &) = delete;

private:
    QLocale m_previous;
};

// Reads the list FILE into `table` and gives it the order of --index and the filter of --filter.
void readView(ClientTable &table, const CommandLine &line)
{
    const auto index = line.value(QStringLiteral("index"));
    if (index) {
        // The named orders of a task list are definitions, not file content: take them from the
        // task schema and drop its fields, so the fields still come from the file.
        DefineTaskTable(table);
        table.ClearFields();
    }
    table.ReadFromFile(line.positionals.at(0));
    if (index)
        table.SetIndexName(*index);
    if (const auto filter = line.value(QStringLiteral("filter"))) {
        table.SetFilter(*filter);
        table.SetFiltered(true);
    }
}

void dump(const CommandLine &line, QTextStream &out)
{
    std::optional<LocalePin> pin;
    if (const auto name = line.value(QStringLiteral("locale")))
        pin.emplace(requestedLocale(*name));

    auto owned = std::make_unique<ClientTable>();
    ClientTable &table = *owned;
    readView(table, line);

    // Nothing is printed before the table has accepted the file, the order and the filter, so an
    // error leaves stdout empty.
    const std::vector<Field> &fields = table.Fields();
    QString text;
    for (const Field &field : fields) {
        text += QLatin1String("FIELD\t") + escaped(field.name()) + u'\t' + Field::typeWord(field.type());
        if (field.type() == FieldType::Text || field.type() == FieldType::WideText)
            text += u'\t' + QString::number(field.width());
        const QString subtype = Field::subtypeWord(field.type());
        if (!subtype.isEmpty())
            text += u'\t' + subtype;
        text += u'\n';
    }
    out << text;

    QStringList prefixes; // "<TAB>name=" per field
    for (const Field &field : fields)
        prefixes.append(u'\t' + escaped(field.name()) + u'=');
    const int rows = table.RowCount();
    for (int row = 1; row <= rows; ++row) {
        text = QStringLiteral("ROW");
        for (size_t i = 0; i < fields.size(); ++i) {
            const Value value = table.ViewValue(row, fields[i]);
            if (value.isNull())
                continue;
            text += prefixes.at(qsizetype(i));
            appendValue(text, value);
        }
        text += u'\n';
        out << text;
    }
    out << "COUNT\t" << rows << '\n';
    if (table.HasCounter())
        out << "AUTOINC\t" << table.Counter() << '\n';
    if (processEndsAfterCommand && leaveTableToSystem)
        (void)owned.release(); // the system takes it back with the process
}

// Keeps a backup of the list `lock` holds before a command replaces it. A backup that cannot be
// written does not stop the command: it says why in one line and goes on.
void keepBackup(const FileLock &lock)
{
    const QString reason = ListBackups::keepBeforeReplacing(lock);
    if (reason.isEmpty() || !warnings)
        return;
    *warnings << "quillon-cli: no backup of \"" << lock.path() << "\": " << reason << '\n';
    warnings->flush();
}

// The contents of a list to be written as they are made: a large list is never held a second time,
// whole, as bytes.
std::optional<ContentWriter> writtenOut(const std::shared_ptr<ClientTable> &table, DataFormat format)
{
    return ContentWriter([table, format](const PutBytes &put) { table->WriteTo(format, put); });
}

// The target's lock is taken before the source is read: when the two are one file, a change made
// to it meanwhile is not undone by the copy.
void copy(const CommandLine &line)
{
    const DataFormat format
        = line.flags.contains(QStringLiteral("plain")) ? DataFormat::Xml : DataFormat::XmlUtf8;
    updateLockedFileInPieces(line.positionals.at(1), [&](FileLock &lock) {
        auto table = std::make_shared<ClientTable>();
        table->ReadFromFile(line.positionals.at(0));
        keepBackup(lock);
        return writtenOut(table, format);
    });
}

void newList(const CommandLine &line)
{
    ClientTable table;
    DefineTaskTable(table);
    table.CreateEmpty();
    const QByteArray bytes = table.WriteToBytes(DataFormat::XmlUtf8);
    updateLockedFile(line.positionals.at(0), [&](FileLock &lock) {
        keepBackup(lock);
        return std::optional<QByteArray>(bytes);
    });
}

void generateList(const CommandLine &line)
{
    bool ok = false;
    const int count = line.positionals.at(1).toInt(&ok);
    if (!ok || count < 0)
        throw UsageError {
            QStringLiteral("COUNT must be a whole number of at least 0, not '%1'").arg(line.positionals.at(1))
        };
    quint32 seed = 1;
    if (const auto text = line.value(QStringLiteral("seed"))) {
        seed = text->toUInt(&ok);
        if (!ok)
            throw UsageError {
                QStringLiteral("--seed must be a whole number from 0 to 4294967295, not '%1'").arg(*text)
            };
    }
    generate(
        line.positionals.at(0), count, seed, line.flags.contains(QStringLiteral("distinct")), keepBackup);
}

// A calendar day as YYYY-MM-DD.
QDate dayArgument(const QString &what, const QString &text)
{
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        throw UsageError { QStringLiteral("%1 must be a day as YYYY-MM-DD, not '%2'").arg(what, text) };
    return day;
}

// The day the task commands take as today: --today, else the local date.
QDate todayOf(const CommandLine &line)
{
    if (const auto text = line.value(QStringLiteral("today")))
        return dayArgument(QStringLiteral("--today"), *text);
    return QDate::currentDate();
}

// A list as the window opens it: its fields are those of its file, and a row inserted into it gets
// the insert defaults the window's frame gives every new task. The file is read through its lock.
void openTaskList(ClientTable &table, const FileLock &lock, const QDate &today)
{
    table.ReadFromBytes(lock.read().bytes);
    TaskCommands::InstallInsertDefaults(table, [today] { return today; });
}

// A word of a pick list given as --option: any case, stored as the list spells it. Another word
// would give a task that no view shows and no row colour marks.
QString pickListArgument(
    const CommandLine &line, const QString &option, const QStringList &words, const QString &otherwise)
{
    const std::optional<QString> text = line.value(option);
    if (!text)
        return otherwise;
    if (const std::optional<QString> word = PickListWord(words, *text))
        return *word;
    throw UsageError { QStringLiteral("--%1 must be one of %2, not '%3'")
                           .arg(option, words.join(QStringLiteral(", ")), *text) };
}

void addTask(const CommandLine &line)
{
    const QDate today = todayOf(line);
    TaskCommands::QuickAddChoice choice;
    choice.priority = pickListArgument(line, QStringLiteral("priority"), PriorityWords(), choice.priority);
    choice.difficulty
        = pickListArgument(line, QStringLiteral("difficulty"), DifficultyWords(), choice.difficulty);
    if (const auto category = line.value(QStringLiteral("category")))
        choice.category = *category;
    choice.assignedTo = line.value(QStringLiteral("assigned-to"));
    // Held from reading the list to writing it back, so that another command's change to the list
    // is not lost.
    updateLockedFileInPieces(line.positionals.at(0), [&](FileLock &lock) {
        auto table = std::make_shared<ClientTable>();
        openTaskList(*table, lock, today);
        if (!TaskCommands::QuickAdd(*table, line.positionals.at(1), choice, today))
            throw UsageError { QStringLiteral("TEXT must hold more than blanks") };
        keepBackup(lock);
        return writtenOut(table, DataFormat::XmlUtf8);
    });
}

qint64 idArgument(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    if (!ok)
        throw UsageError { QStringLiteral("ID must be a whole number, not '%1'").arg(text) };
    return id;
}

void doCommand(const CommandLine &line)
{
    using TaskCommands::StateCommand;
    const QDate today = todayOf(line);
    const QString &verb = line.positionals.at(2);
    const QStringList rest = line.positionals.mid(3);
    const qint64 id = idArgument(line.positionals.at(1));
    bool ok = false;

    static const QMap<QString, StateCommand> stateCommands {
        { QStringLiteral("start"), StateCommand::Start },
        { QStringLiteral("pause"), StateCommand::Pause },
        { QStringLiteral("cancel"), StateCommand::Cancel },
        { QStringLiteral("complete"), StateCommand::Complete },
        { QStringLiteral("bookmark"), StateCommand::Bookmark },
        { QStringLiteral("actioned"), StateCommand::LastActionedNow },
    };
    static const QMap<QString, TaskCommands::DateField> dateFields {
        { QStringLiteral("last-actioned"), TaskCommands::DateField::LastActioned },
        { QStringLiteral("started"), TaskCommands::DateField::Started },
        { QStringLiteral("due"), TaskCommands::DateField::Due },
        { QStringLiteral("completed"), TaskCommands::DateField::Completed },
        { QStringLiteral("created"), TaskCommands::DateField::Created },
    };
    // The whole command line is checked before the list is read.
    const int wanted = verb == QLatin1String("progress") ? 1 : verb == QLatin1String("date") ? 2 : 0;
    if (!stateCommands.contains(verb) && verb != QLatin1String("delete") && wanted == 0)
        throw UsageError { QStringLiteral("unknown task command '%1'").arg(verb) };
    if (rest.size() != wanted)
        throw UsageError {
            QStringLiteral("%1 takes %2 value(s), %3 given").arg(verb).arg(wanted).arg(rest.size())
        };
    qint64 progress = 0;
    if (verb == QLatin1String("progress")) {
        progress = rest.at(0).toLongLong(&ok);
        if (!ok)
            throw UsageError {
                QStringLiteral("the progress must be a whole number, not '%1'").arg(rest.at(0))
            };
    }
    if (verb == QLatin1String("date") && !dateFields.contains(rest.at(0)))
        throw UsageError { QStringLiteral("unknown date field '%1'").arg(rest.at(0)) };
    const QDate day
        = verb == QLatin1String("date") ? dayArgument(QStringLiteral("the date"), rest.at(1)) : QDate();

    updateLockedFileInPieces(line.positionals.at(0), [&](FileLock &lock) {
        auto table = std::make_shared<ClientTable>();
        openTaskList(*table, lock, today);
        if (!table->LocateRow(TaskField::ID, Value::integer(id)))
            throw Error(QStringLiteral("The list has no task with ID %1.").arg(id));
        if (stateCommands.contains(verb))
            TaskCommands::RunStateCommand(*table, stateCommands.value(verb), today);
        else if (verb == QLatin1String("progress"))
            TaskCommands::SetProgress(*table, progress, today);
        else if (verb == QLatin1String("date"))
            TaskCommands::SetDate(*table, dateFields.value(rest.at(0)), day);
        else
            TaskCommands::DeleteCurrent(*table);
        keepBackup(lock);
        return writtenOut(table, DataFormat::XmlUtf8);
    });
}

// Brings a deleted task back under its ID, as the window's Restore does, and saves the list.
void restoreTask(const CommandLine &line)
{
    const qint64 id = idArgument(line.positionals.at(1));
    updateLockedFileInPieces(line.positionals.at(0), [&](FileLock &lock) {
        auto table = std::make_shared<ClientTable>();
        table->ReadFromBytes(lock.read().bytes);
        DeletedTasks::Restore(*table, id);
        keepBackup(lock);
        return writtenOut(table, DataFormat::XmlUtf8);
    });
}

// The report never takes the place of the list it is made from, whatever name or link leads to
// it, nor, unless --force is given, of any other task list: a mistyped output name would otherwise
// turn a list into a PDF.
void requireReportOutput(const QString &input, const QString &output, bool force)
{
    struct stat in
    {
    };
    struct stat out
    {
    };
    if (::stat(QFile::encodeName(input).constData(), &in) == 0
        && ::stat(QFile::encodeName(output).constData(), &out) == 0 && in.st_dev == out.st_dev
        && in.st_ino == out.st_ino)
        throw Error(
            QStringLiteral("Cannot write the report to \"%1\": it is the list the report is made from.")
                .arg(output));
    constexpr qsizetype HeadSize = 4096;
    if (!force && QFileInfo(output).isFile() && startsAsDatapacket(readFileHead(output, HeadSize)))
        throw Error(QStringLiteral(
            "Cannot write the report to \"%1\": it is a task list. Give --force to replace it.")
                        .arg(output));
}

void report(const CommandLine &line)
{
    std::optional<LocalePin> pin;
    if (const auto name = line.value(QStringLiteral("locale")))
        pin.emplace(requestedLocale(*name));
    requireReportOutput(
        line.positionals.at(0), line.positionals.at(1), line.flags.contains(QStringLiteral("force")));
    ClientTable table;
    readView(table, line);
    if (!reportPainter)
        throw Error(QStringLiteral("The report needs a graphical application object."));
    // The heading is the list's tab caption; a list read from a file has no unsaved changes.
    reportPainter(table, FileNameWithoutExt(line.positionals.at(0)), line.positionals.at(1));
}

// A value as JSON: numbers and truth values as such, dates and times as dump writes them, texts
// as strings, null as null.
QJsonValue jsonValue(const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return QJsonValue::Null;
    case Value::Kind::Integer:
        return QJsonValue(value.toInteger());
    case Value::Kind::Float:
        return QJsonValue(value.toFloat());
    case Value::Kind::Boolean:
        return QJsonValue(value.toBoolean());
    case Value::Kind::Text:
        return QJsonValue(value.text());
    default: {
        QString text;
        appendValue(text, value);
        return QJsonValue(text);
    }
    }
}

// The versions of one task, oldest first: as lines of tab-separated words like dump's, or as one
// JSON document.
//   VERSION  n  original|added|changed|deleted  [Last Actioned date]
//   SET      field  value             (the values an original or added version holds)
//   CHANGE   field  before  after     (a change: null shows as nothing)
void history(const CommandLine &line, QTextStream &out)
{
    const qint64 id = idArgument(line.positionals.at(1));
    ClientTable table;
    table.ReadFromFile(line.positionals.at(0));
    const std::vector<TaskVersion> versions = TaskHistory(table, id);
    if (versions.empty())
        throw Error(QStringLiteral("The list has no task with ID %1.").arg(id));
    const std::vector<Field> &fields = table.Fields();

    if (line.flags.contains(QStringLiteral("json"))) {
        QJsonArray steps;
        for (const TaskVersion &version : versions) {
            QJsonArray changes;
            for (const FieldChange &change : version.changes)
                changes.append(QJsonObject { { QStringLiteral("field"), fields[size_t(change.field)].name() },
                    { QStringLiteral("before"), jsonValue(change.before) },
                    { QStringLiteral("after"), jsonValue(change.after) } });
            steps.append(QJsonObject { { QStringLiteral("version"), version.version },
                { QStringLiteral("kind"), QLatin1String(taskVersionKindWord(version.kind)) },
                { QStringLiteral("lastActioned"), jsonValue(version.lastActioned) },
                { QStringLiteral("changes"), changes } });
        }
        const QJsonObject document { { QStringLiteral("id"), id }, { QStringLiteral("versions"), steps } };
        out << QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
        return;
    }

    QString text;
    for (const TaskVersion &version : versions) {
        text += QLatin1String("VERSION\t") + QString::number(version.version) + u'\t'
            + QLatin1String(taskVersionKindWord(version.kind));
        if (!version.lastActioned.isNull()) {
            text += u'\t';
            appendValue(text, version.lastActioned);
        }
        text += u'\n';
        const bool changed = version.kind == TaskVersion::Kind::Changed;
        for (const FieldChange &change : version.changes) {
            text += changed ? QLatin1String("CHANGE\t") : QLatin1String("SET\t");
            appendEscaped(text, fields[size_t(change.field)].name());
            if (changed) {
                text += u'\t';
                appendValue(text, change.before);
            }
            text += u'\t';
            appendValue(text, change.after);
            text += u'\n';
        }
    }
    out << text;
}

// One line per backup of the list, newest first: the moment, the tasks, the bytes and the path.
void listBackups(const CommandLine &line, QTextStream &out)
{
    for (const ListBackup &backup : ListBackups::of(line.positionals.at(0))) {
        QString tasks;
        try {
            tasks = QString::number(ListBackups::taskCount(backup.path));
        } catch (const Error &) {
            tasks = QStringLiteral("?"); // not readable as a list: still listed, to be looked at
        }
        out << backup.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << '\t' << tasks << '\t'
            << backup.size << '\t' << backup.path << '\n';
    }
}

} // namespace

int runCli(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.size() == 1
        && (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h"))) {
        out << usageText;
        return 0;
    }
    warnings = &err;
    const auto noWarnings = qScopeGuard([] { warnings = nullptr; });
    try {
        const CommandLine line = parseCommandLine(args);
        if (line.command == QLatin1String("dump"))
            dump(line, out);
        else if (line.command == QLatin1String("copy"))
            copy(line);
        else if (line.command == QLatin1String("new"))
            newList(line);
        else if (line.command == QLatin1String("add"))
            addTask(line);
        else if (line.command == QLatin1String("do"))
            doCommand(line);
        else if (line.command == QLatin1String("report"))
            report(line);
        else if (line.command == QLatin1String("history"))
            history(line, out);
        else if (line.command == QLatin1String("backups"))
            listBackups(line, out);
        else if (line.command == QLatin1String("restore"))
            restoreTask(line);
        else
            generateList(line);
        out.flush();
        return 0;
    } catch (const UsageError &e) {
        err << "quillon-cli: " << e.reason << '\n' << usageText;
        err.flush();
        return 2;
    } catch (const Error &e) {
        out.flush();
        err << e.message() << '\n';
        err.flush();
        return 1;
    } catch (const std::exception &e) {
        // Not the table's own error (out of memory, say): still one line and status 1.
        out.flush();
        err << QString::fromLocal8Bit(e.what()) << '\n';
        err.flush();
        return 1;
    }
}

void setProcessEndsAfterCommand(bool ends)
{
    processEndsAfterCommand = ends;
}

void setReportPainter(ReportPainter painter)
{
    reportPainter = painter;
}

QString commandOf(int argc, char **argv)
{
    // As runCliCommandLine reads it: options of the program's own come first, "--" ends them, and
    // the first other argument is the command.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--") == 0)
            return i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (argv[i][0] != '-')
            return QString::fromLocal8Bit(argv[i]);
    }
    return {};
}

} // namespace ql
