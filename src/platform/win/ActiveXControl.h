#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

// The saved properties of a control: values under property names, in the order they were
// written. A value equal to its default is not written; reading a missing name gives the default.
class PropertyBag
{
public:
    QVariant ReadProperty(const QString& name, const QVariant& defaultValue = {}) const;
    void WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue = {});
    bool Contains(const QString& name) const;
    QStringList Names() const;
    void Clear() { m_entries.clear(); }
    bool operator==(const PropertyBag& other) const { return m_entries == other.m_entries; }

    // The bag as a text file: one "name=type:value" line per entry, in the written order (type b
    // a truth value, i a whole number, d any other number, s text with \\, \n, \r and \t escaped).
    // Saving replaces the file at once; loading replaces the bag and is false when the file cannot
    // be read or a line is malformed (the bag is then left empty).
    bool SaveToFile(const QString& path) const;
    bool LoadFromFile(const QString& path);

private:
    QList<QPair<QString, QVariant>> m_entries;
};

// The base of the system's own controls: a widget whose properties are Q_PROPERTYs reached by
// name, saved to and read from a property bag, and reported to the container by name when they
// change. The container's part: the ambient user mode (run time unless a design environment says
// otherwise) and the extender position (the control's position in its parent, in pixels).
class ActiveXControl : public QWidget
{
    Q_OBJECT

public:
    explicit ActiveXControl(QWidget* parent = nullptr);

    bool AmbientUserMode() const { return m_userMode; }
    void SetAmbientUserMode(bool userMode) { m_userMode = userMode; }

    int ExtenderLeft() const { return x(); }
    int ExtenderTop() const { return y(); }
    void SetExtenderLeft(int left) { move(left, y()); }
    void SetExtenderTop(int top) { move(x(), top); }

    // A declared property by name: an invalid value for an unknown name; false when the name is
    // not declared or the value does not convert.
    QVariant GetPropertyByName(const QString& name) const;
    bool SetPropertyByName(const QString& name, const QVariant& value);

    // A new control placed in a container; the saved properties read and written.
    virtual void InitProperties() {}
    virtual void ReadProperties(const PropertyBag&) {}
    virtual void WriteProperties(PropertyBag&) const {}

signals:
    // The container learns that a property changed (its property-bag name).
    void PropertyChanged(const QString& name);

protected:
    void NotifyPropertyChanged(const QString& name) { emit PropertyChanged(name); }
    // The error of a property that may not be set: 387 (set not permitted) in a design
    // environment, 382 (set not supported at run time) at run time.
    void RaiseSetNotPermitted(const QString& source) const;

private:
    bool m_userMode = true;
};
