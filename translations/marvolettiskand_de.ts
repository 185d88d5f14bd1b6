<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>QMessageBox</name>
    <message>
        <source>Show Details...</source>
        <translation>Details einblenden...</translation>
    </message>
    <message>
        <source>Hide Details...</source>
        <translation>Details ausblenden...</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>Search and Replace</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Search for</source>
        <translation>Suchen nach</translation>
    </message>
    <message>
        <source>Replace with</source>
        <translation>Ersetzen durch</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Convert to lowercase</source>
        <translation>Kleinbuchstaben</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Drive selector</source>
        <translation>Laufwerksauswahl</translation>
    </message>
    <message>
        <source>Folder list</source>
        <translation>Ordnerliste</translation>
    </message>
    <message>
        <source>File list</source>
        <translation>Dateiliste</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>File not found.</source>
        <translation>Datei nicht gefunden.</translation>
    </message>
    <message>
        <source>Invalid filename.</source>
        <translation>Ungültiger Dateiname.</translation>
    </message>
    <message>
        <source>Too many open files.</source>
        <translation>Zu viele offene Dateien.</translation>
    </message>
    <message>
        <source>File access denied.</source>
        <translation>Dateizugriff verweigert.</translation>
    </message>
    <message>
        <source>Read beyond end of file.</source>
        <translation>Lesen über das Dateiende hinaus.</translation>
    </message>
    <message>
        <source>Disk full.</source>
        <translation>Datenträger voll.</translation>
    </message>
    <message>
        <source>Invalid numeric input.</source>
        <translation>Ungültige numerische Eingabe.</translation>
    </message>
    <message>
        <source>Unable to insert a line.</source>
        <translation>Zeile kann nicht eingefügt werden.</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Anwendungsfehler</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Hide names that stay</source>
        <translation>Unveränderte Namen ausblenden</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Renames that were interrupted in this folder could not all be finished. Some files may be under a temporary name.</source>
        <translation>Unterbrochene Umbenennungen in diesem Ordner konnten nicht alle abgeschlossen werden. Manche Dateien tragen vielleicht noch einen vorläufigen Namen.</translation>
    </message>
    <message>
        <source>Renames that were interrupted in this folder have been put right.</source>
        <translation>Unterbrochene Umbenennungen in diesem Ordner wurden in Ordnung gebracht.</translation>
    </message>
    <message>
        <source>The file could not be given its name back and is now named &quot;%1&quot;.</source>
        <translation>Die Datei konnte ihren Namen nicht zurückerhalten und heißt jetzt „%1“.</translation>
    </message>
    <message>
        <source>Exception %1 in module %2 at %3.
</source>
        <translation>Ausnahme %1 im Modul %2 bei %3.
</translation>
    </message>
    <message>
        <source>Repaired: %1
</source>
        <translation>Repariert: %1
</translation>
    </message>
    <message>
        <source>Left alone: %1
</source>
        <translation>Unberührt gelassen: %1
</translation>
    </message>
    <message>
        <source>renamed</source>
        <translation>umbenannt</translation>
    </message>
    <message>
        <source>becomes hidden</source>
        <translation>wird versteckt</translation>
    </message>
    <message>
        <source>stays</source>
        <translation>bleibt</translation>
    </message>
    <message>
        <source>not reached</source>
        <translation>nicht erreicht</translation>
    </message>
    <message>
        <source>stops here: &quot;%1&quot;</source>
        <translation>hält hier an: „%1“</translation>
    </message>
    <message>
        <source> (the file is now named &quot;%1&quot;)</source>
        <translation> (die Datei heißt jetzt „%1“)</translation>
    </message>
    <message>
        <source>Renamed: %1. Stay as they are: %2.</source>
        <translation>Umbenannt: %1. Bleiben, wie sie sind: %2.</translation>
    </message>
    <message>
        <source> No rename fails.</source>
        <translation> Keine Umbenennung schlägt fehl.</translation>
    </message>
    <message>
        <source> Stops at name %1 of %2, &quot;%3&quot;: &quot;%4&quot;. Not reached: %5.</source>
        <translation> Hält bei Name %1 von %2 an, „%3“: „%4“. Nicht erreicht: %5.</translation>
    </message>
    <message>
        <source>Listed name</source>
        <translation>Aufgeführter Name</translation>
    </message>
    <message>
        <source>New name</source>
        <translation>Neuer Name</translation>
    </message>
    <message>
        <source>What happens</source>
        <translation>Was geschieht</translation>
    </message>
    <message>
        <source>%1 of %2
%3</source>
        <translation>%1 von %2
%3</translation>
    </message>
    <message>
        <source>&apos;%1&apos;</source>
        <translation>„%1“</translation>
    </message>
    <message>
        <source>The system&apos;s answer: %1
</source>
        <translation>Die Antwort des Systems: %1
</translation>
    </message>
    <message>
        <source>File: %1
</source>
        <translation>Datei: %1
</translation>
    </message>
    <message>
        <source>Folder: %1
</source>
        <translation>Ordner: %1
</translation>
    </message>
    <message>
        <source>Reason: %1
</source>
        <translation>Grund: %1
</translation>
    </message>
    <message>
        <source>New name: %1
</source>
        <translation>Neuer Name: %1
</translation>
    </message>
    <message>
        <source>
Renamed %1 of %2 files before it; it and the files after it keep their names.</source>
        <translation>
Vor ihr wurden %1 von %2 Dateien umbenannt; sie und die Dateien nach ihr behalten ihre Namen.</translation>
    </message>
    <message>
        <source>Folder: %1

Renamed %2 of %3 files before the batch stopped.</source>
        <translation>Ordner: %1

%2 von %3 Dateien wurden umbenannt, bevor der Stapel anhielt.</translation>
    </message>
    <message>
        <source>Renamed %1 of %2 files.</source>
        <translation>%1 von %2 Dateien umbenannt.</translation>
    </message>
    <message>
        <source> The last one renamed was %1, now %2; the files after it keep their names.</source>
        <translation> Als letzte wurde %1 umbenannt, jetzt %2; die Dateien danach behalten ihre Namen.</translation>
    </message>
    <message>
        <source> Every file keeps its name.</source>
        <translation> Jede Datei behält ihren Namen.</translation>
    </message>
    <message>
        <source>Folder: %1
Reason: %2
</source>
        <translation>Ordner: %1
Grund: %2
</translation>
    </message>
    <message>
        <source>Name to put back: %1
</source>
        <translation>Wiederherzustellender Name: %1
</translation>
    </message>
    <message>
        <source>
Put back the names of %1 of %2 renamed files; the others keep their new names.</source>
        <translation>
Die Namen von %1 von %2 umbenannten Dateien wurden wiederhergestellt; die anderen behalten ihre neuen Namen.</translation>
    </message>
    <message>
        <source>Put back the names of %1 of %2 renamed files.</source>
        <translation>Die Namen von %1 von %2 umbenannten Dateien wurden wiederhergestellt.</translation>
    </message>
    <message>
        <source>&amp;Preview...</source>
        <translation>&amp;Vorschau...</translation>
    </message>
    <message>
        <source>&amp;Undo Rename</source>
        <translation>&amp;Umbenennen rückgängig</translation>
    </message>
    <message>
        <source>Marvolettiskand version 1.0
Written by the Marvolettiskand developers
Send your reactions and bug reports to the project&apos;s issue tracker
The manual: man marvolettiskand

Thanks to everyone who renames files in bulk and tells us how it went</source>
        <translation>Marvolettiskand Version 1.0
Geschrieben von den Entwicklern von Marvolettiskand
Schicken Sie Ihre Rückmeldungen und Fehlerberichte an den Issue-Tracker des Projekts
Das Handbuch: man marvolettiskand

Dank an alle, die Dateien in großer Zahl umbenennen und uns erzählen, wie es lief</translation>
    </message>
    <message>
        <source>Renaming files</source>
        <translation>Dateien werden umbenannt</translation>
    </message>
    <message>
        <source>Files renamed</source>
        <translation>Umbenannte Dateien</translation>
    </message>
    <message>
        <source>As it is</source>
        <translation>Wie er ist</translation>
    </message>
    <message>
        <source>lower case</source>
        <translation>kleinbuchstaben</translation>
    </message>
    <message>
        <source>UPPER CASE</source>
        <translation>GROSSBUCHSTABEN</translation>
    </message>
    <message>
        <source>Capitalised Words</source>
        <translation>Wörter Groß</translation>
    </message>
    <message>
        <source>First number</source>
        <translation>Erste Nummer</translation>
    </message>
    <message>
        <source>Step between numbers</source>
        <translation>Schritt zwischen den Nummern</translation>
    </message>
    <message>
        <source>Digits at least</source>
        <translation>Mindestens so viele Ziffern</translation>
    </message>
    <message>
        <source>Regular e&amp;xpression</source>
        <translation>Regulärer &amp;Ausdruck</translation>
    </message>
    <message>
        <source>I&amp;gnore case</source>
        <translation>Schreibweise &amp;ignorieren</translation>
    </message>
    <message>
        <source>&amp;Number (# in Replace with)</source>
        <translation>&amp;Nummerieren (# in „Ersetzen durch“)</translation>
    </message>
    <message>
        <source>Search as a regular expression</source>
        <translation>Suche als regulärer Ausdruck</translation>
    </message>
    <message>
        <source>Ignore letter case in the search</source>
        <translation>Groß- und Kleinschreibung bei der Suche ignorieren</translation>
    </message>
    <message>
        <source>Letter case of the new names</source>
        <translation>Schreibweise der neuen Namen</translation>
    </message>
    <message>
        <source>Number the new names</source>
        <translation>Die neuen Namen nummerieren</translation>
    </message>
    <message>
        <source>Problem with the expression</source>
        <translation>Problem mit dem Ausdruck</translation>
    </message>
    <message>
        <source>Letter &amp;case:</source>
        <translation>&amp;Schreibweise:</translation>
    </message>
    <message>
        <source>&amp;From:</source>
        <translation>&amp;Ab:</translation>
    </message>
    <message>
        <source>S&amp;tep:</source>
        <translation>Sc&amp;hritt:</translation>
    </message>
    <message>
        <source>&amp;Digits:</source>
        <translation>&amp;Ziffern:</translation>
    </message>
    <message>
        <source>Not a valid expression: %1</source>
        <translation>Kein gültiger Ausdruck: %1</translation>
    </message>
    <message>
        <source>Not a valid replacement: %1</source>
        <translation>Keine gültige Ersetzung: %1</translation>
    </message>
    <message>
        <source>not known yet</source>
        <translation>noch nicht bekannt</translation>
    </message>
    <message>
        <source>not reached, then would fail: &quot;%1&quot;%2</source>
        <translation>nicht erreicht, dann schlüge fehl: „%1“%2</translation>
    </message>
    <message>
        <source> Of those, would fail too: %1.</source>
        <translation> Davon schlügen auch fehl: %1.</translation>
    </message>
    <message>
        <source>Names before and after</source>
        <translation>Namen vorher und nachher</translation>
    </message>
    <message>
        <source>Outcome of the batch</source>
        <translation>Ergebnis des Stapels</translation>
    </message>
    <message>
        <source>Outcome not known yet.</source>
        <translation>Ergebnis noch nicht bekannt.</translation>
    </message>
    <message>
        <source>Files in the program&apos;s state folder belong to another user or can be changed by others, so they are not used. Nothing was renamed or repaired in this folder.

%1</source>
        <translation>Dateien im Zustandsordner des Programms gehören einem anderen Benutzer oder können von anderen geändert werden und werden daher nicht verwendet. In diesem Ordner wurde nichts umbenannt oder repariert.

%1</translation>
    </message>
    <message>
        <source>Renames that were interrupted in this folder have been put right where that was safe; what was left as it is is listed in the details.</source>
        <translation>Unterbrochene Umbenennungen in diesem Ordner wurden in Ordnung gebracht, wo das sicher war; was so gelassen wurde, steht in den Details.</translation>
    </message>
    <message>
        <source>This batch cannot be undone: its journal could not be written (%1).</source>
        <translation>Dieser Stapel kann nicht rückgängig gemacht werden: Sein Journal konnte nicht geschrieben werden (%1).</translation>
    </message>
    <message>
        <source>%1; nothing renamed</source>
        <translation>%1; nichts umbenannt</translation>
    </message>
</context>
<context>
    <name>marv</name>
    <message>
        <source>This volume takes only names written in UTF-8, and the new name is not.</source>
        <translation>Dieser Datenträger nimmt nur Namen in UTF-8 an, und der neue Name ist es nicht.</translation>
    </message>
    <message>
        <source>The name is longer than this volume takes (%1 UTF-16 units).</source>
        <translation>Der Name ist länger, als dieser Datenträger annimmt (%1 UTF-16-Einheiten).</translation>
    </message>
    <message>
        <source>The name is longer than this volume takes (%1 bytes).</source>
        <translation>Der Name ist länger, als dieser Datenträger annimmt (%1 Bytes).</translation>
    </message>
    <message>
        <source>This volume does not accept &apos;%1&apos; in names.</source>
        <translation>Dieser Datenträger nimmt „%1“ in Namen nicht an.</translation>
    </message>
    <message>
        <source>The new name is empty.</source>
        <translation>Der neue Name ist leer.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; names a folder, not a file.</source>
        <translation>„%1“ bezeichnet einen Ordner, keine Datei.</translation>
    </message>
    <message>
        <source>A name may not hold &apos;/&apos;: it would name a file in another folder.</source>
        <translation>Ein Name darf kein „/“ enthalten: Er würde eine Datei in einem anderen Ordner bezeichnen.</translation>
    </message>
    <message>
        <source>A name may not hold a NUL byte.</source>
        <translation>Ein Name darf kein NUL-Byte enthalten.</translation>
    </message>
    <message>
        <source>A file named &apos;%1&apos; is already in this folder.</source>
        <translation>Eine Datei namens „%1“ ist bereits in diesem Ordner.</translation>
    </message>
    <message>
        <source>There is no file named &apos;%1&apos; in this folder any more.</source>
        <translation>In diesem Ordner gibt es keine Datei namens „%1“ mehr.</translation>
    </message>
    <message>
        <source>You may not change names in this folder.</source>
        <translation>Sie dürfen in diesem Ordner keine Namen ändern.</translation>
    </message>
    <message>
        <source>The system does not let this file be renamed (it is protected, or it belongs to someone else in a shared folder).</source>
        <translation>Das System lässt diese Datei nicht umbenennen (sie ist geschützt, oder sie gehört in einem geteilten Ordner jemand anderem).</translation>
    </message>
    <message>
        <source>This volume is read-only.</source>
        <translation>Dieser Datenträger ist schreibgeschützt.</translation>
    </message>
    <message>
        <source>This volume is full.</source>
        <translation>Dieser Datenträger ist voll.</translation>
    </message>
    <message>
        <source>Your share of this volume is used up.</source>
        <translation>Ihr Anteil an diesem Datenträger ist aufgebraucht.</translation>
    </message>
    <message>
        <source>The file or the new name is in use by the system (a mount point).</source>
        <translation>Die Datei oder der neue Name wird vom System verwendet (ein Einhängepunkt).</translation>
    </message>
    <message>
        <source>The new name would move the file to another volume.</source>
        <translation>Der neue Name würde die Datei auf einen anderen Datenträger verschieben.</translation>
    </message>
    <message>
        <source>The name is longer than this volume takes.</source>
        <translation>Der Name ist länger, als dieser Datenträger annimmt.</translation>
    </message>
    <message>
        <source>This volume does not accept the new name.</source>
        <translation>Dieser Datenträger nimmt den neuen Namen nicht an.</translation>
    </message>
    <message>
        <source>A folder and a file cannot take each other&apos;s names.</source>
        <translation>Ein Ordner und eine Datei können nicht die Namen des anderen annehmen.</translation>
    </message>
    <message>
        <source>The volume could not be read or written.</source>
        <translation>Der Datenträger konnte nicht gelesen oder beschrieben werden.</translation>
    </message>
    <message>
        <source>The volume is no longer connected.</source>
        <translation>Der Datenträger ist nicht mehr verbunden.</translation>
    </message>
    <message>
        <source>A file named &apos;%1&apos; is already in this folder: putting the name back would replace it.</source>
        <translation>Eine Datei namens „%1“ ist bereits in diesem Ordner: Den Namen wiederherzustellen würde sie ersetzen.</translation>
    </message>
    <message>
        <source>The file named &apos;%1&apos; is not the one the rename gave that name.</source>
        <translation>Die Datei namens „%1“ ist nicht die, der das Umbenennen diesen Namen gab.</translation>
    </message>
    <message>
        <source>The renamed file is no longer in this folder as &apos;%1&apos;.</source>
        <translation>Die umbenannte Datei ist nicht mehr als „%1“ in diesem Ordner.</translation>
    </message>
    <message>
        <source>This is not the folder the renames were made in.</source>
        <translation>Dies ist nicht der Ordner, in dem umbenannt wurde.</translation>
    </message>
    <message>
        <source>no batch of this directory is journaled (%1 does not exist)</source>
        <translation>für dieses Verzeichnis ist kein Stapel im Journal (%1 gibt es nicht)</translation>
    </message>
    <message>
        <source>the journal %1 is damaged</source>
        <translation>das Journal %1 ist beschädigt</translation>
    </message>
    <message>
        <source>the journal %1 was written in format version %2, which this version of marvolettiskand does not read</source>
        <translation>das Journal %1 wurde im Format Version %2 geschrieben, das diese Version von marvolettiskand nicht liest</translation>
    </message>
    <message>
        <source>the journal %1 belongs to another directory</source>
        <translation>das Journal %1 gehört zu einem anderen Verzeichnis</translation>
    </message>
    <message>
        <source>the journal %1 belongs to a directory on another volume (UUID %2; this directory&apos;s volume has no UUID that can be read)</source>
        <translation>das Journal %1 gehört zu einem Verzeichnis auf einem anderen Datenträger (UUID %2; der Datenträger dieses Verzeichnisses hat keine lesbare UUID)</translation>
    </message>
    <message>
        <source>the journal %1 belongs to a directory on another volume (UUID %2; this directory&apos;s volume is %3)</source>
        <translation>das Journal %1 gehört zu einem Verzeichnis auf einem anderen Datenträger (UUID %2; der Datenträger dieses Verzeichnisses ist %3)</translation>
    </message>
    <message>
        <source>cannot read the journal %1: %2</source>
        <translation>das Journal %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>the state folder %1 is a symbolic link, so it is not used</source>
        <translation>der Zustandsordner %1 ist ein symbolischer Verweis und wird daher nicht verwendet</translation>
    </message>
    <message>
        <source>the state file %1 is a symbolic link, so it is not used</source>
        <translation>die Zustandsdatei %1 ist ein symbolischer Verweis und wird daher nicht verwendet</translation>
    </message>
    <message>
        <source>the state folder %1 is not a folder, so it is not used</source>
        <translation>der Zustandsordner %1 ist kein Ordner und wird daher nicht verwendet</translation>
    </message>
    <message>
        <source>the state file %1 is not a regular file, so it is not used</source>
        <translation>die Zustandsdatei %1 ist keine gewöhnliche Datei und wird daher nicht verwendet</translation>
    </message>
    <message>
        <source>the state folder %1 is owned by user %2, not by user %3, so it is not used</source>
        <translation>der Zustandsordner %1 gehört Benutzer %2, nicht Benutzer %3, und wird daher nicht verwendet</translation>
    </message>
    <message>
        <source>the state file %1 is owned by user %2, not by user %3, so it is not used</source>
        <translation>die Zustandsdatei %1 gehört Benutzer %2, nicht Benutzer %3, und wird daher nicht verwendet</translation>
    </message>
    <message>
        <source>the state folder %1 is writable by its group, so it is not used</source>
        <translation>der Zustandsordner %1 ist für seine Gruppe beschreibbar und wird daher nicht verwendet</translation>
    </message>
    <message>
        <source>the state file %1 is writable by its group, so it is not used</source>
        <translation>die Zustandsdatei %1 ist für ihre Gruppe beschreibbar und wird daher nicht verwendet</translation>
    </message>
    <message>
        <source>the state folder %1 is writable by every user, so it is not used</source>
        <translation>der Zustandsordner %1 ist für jeden Benutzer beschreibbar und wird daher nicht verwendet</translation>
    </message>
    <message>
        <source>the state file %1 is writable by every user, so it is not used</source>
        <translation>die Zustandsdatei %1 ist für jeden Benutzer beschreibbar und wird daher nicht verwendet</translation>
    </message>
    <message>
        <source>the state folder %1 has %2 hard links, so it is not used</source>
        <translation>der Zustandsordner %1 hat %2 harte Verweise und wird daher nicht verwendet</translation>
    </message>
    <message>
        <source>the state file %1 has %2 hard links, where the program makes one, so it is not used</source>
        <translation>die Zustandsdatei %1 hat %2 harte Verweise, wo das Programm einen anlegt, und wird daher nicht verwendet</translation>
    </message>
    <message>
        <source>%1 holds the file that was %2, whose name cannot be given back: %3</source>
        <translation>%1 enthält die Datei, die %2 war und deren Name nicht wiederhergestellt werden kann: %3</translation>
    </message>
    <message>
        <source>the step log %1 is longer (%2 bytes) than any rename could leave: it is damaged, and kept as it is</source>
        <translation>das Schrittprotokoll %1 ist länger (%2 Bytes), als ein Umbenennen es hinterlassen könnte: Es ist beschädigt und bleibt, wie es ist</translation>
    </message>
    <message>
        <source>the step log %1 cannot be read: %2</source>
        <translation>das Schrittprotokoll %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>the step logs in %1 cannot all be read: %2</source>
        <translation>die Schrittprotokolle in %1 können nicht alle gelesen werden: %2</translation>
    </message>
    <message>
        <source>the folder cannot be read, so what interrupted renames left in it is left as it is: %1</source>
        <translation>der Ordner kann nicht gelesen werden, daher bleibt, was unterbrochene Umbenennungen darin hinterließen, wie es ist: %1</translation>
    </message>
    <message>
        <source>the step log %1 is of a folder on another volume (UUID %2; this folder&apos;s volume has no UUID that can be read): nothing it records is done here, and it is kept for that volume</source>
        <translation>das Schrittprotokoll %1 gehört zu einem Ordner auf einem anderen Datenträger (UUID %2; der Datenträger dieses Ordners hat keine lesbare UUID): nichts davon wird hier ausgeführt, und es wird für jenen Datenträger aufbewahrt</translation>
    </message>
    <message>
        <source>the step log %1 is of a folder on another volume (UUID %2; this folder&apos;s volume is %3): nothing it records is done here, and it is kept for that volume</source>
        <translation>das Schrittprotokoll %1 gehört zu einem Ordner auf einem anderen Datenträger (UUID %2; der Datenträger dieses Ordners ist %3): nichts davon wird hier ausgeführt, und es wird für jenen Datenträger aufbewahrt</translation>
    </message>
    <message>
        <source>the step log %1 is of another folder (%2 on its volume): nothing it records is done here, and it is kept</source>
        <translation>das Schrittprotokoll %1 gehört zu einem anderen Ordner (%2 auf seinem Datenträger): nichts davon wird hier ausgeführt, und es wird aufbewahrt</translation>
    </message>
    <message>
        <source>the step log %1 was written in format version %2, which this version of marvolettiskand does not read; it is kept</source>
        <translation>das Schrittprotokoll %1 wurde im Format Version %2 geschrieben, das diese Version von marvolettiskand nicht liest; es wird aufbewahrt</translation>
    </message>
</context>
<context>
    <name>marv::Repair</name>
    <message>
        <source>gave %1 its name back: %2</source>
        <translation>%1 hat seinen Namen zurückerhalten: %2</translation>
    </message>
    <message>
        <source>%1 is not a second name of %2 as an interrupted rename left it; both are kept</source>
        <translation>%1 ist kein zweiter Name von %2, wie ihn eine unterbrochene Umbenennung hinterließ; beide bleiben</translation>
    </message>
    <message>
        <source>the second name %1 of %2 cannot be removed: %3</source>
        <translation>der zweite Name %1 von %2 kann nicht entfernt werden: %3</translation>
    </message>
    <message>
        <source>removed the second name %1 of %2, left by an interrupted rename</source>
        <translation>der zweite Name %1 von %2, den eine unterbrochene Umbenennung hinterließ, wurde entfernt</translation>
    </message>
    <message>
        <source>%1 was the empty file an interrupted rename of %2 made, but has been written to since; it is kept</source>
        <translation>%1 war die leere Datei, die eine unterbrochene Umbenennung von %2 anlegte, wurde seither aber beschrieben; sie bleibt</translation>
    </message>
    <message>
        <source>%1 is not the empty file an interrupted rename of %2 made; it is kept</source>
        <translation>%1 ist nicht die leere Datei, die eine unterbrochene Umbenennung von %2 anlegte; sie bleibt</translation>
    </message>
    <message>
        <source>the empty file %1 cannot be removed: %2</source>
        <translation>die leere Datei %1 kann nicht entfernt werden: %2</translation>
    </message>
    <message>
        <source>removed the empty file %1 left by an interrupted rename of %2</source>
        <translation>die leere Datei %1, die eine unterbrochene Umbenennung von %2 hinterließ, wurde entfernt</translation>
    </message>
</context>
</TS>
