<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>QMessageBox</name>
    <message>
        <source>Show Details...</source>
        <translation>Afficher les détails...</translation>
    </message>
    <message>
        <source>Hide Details...</source>
        <translation>Masquer les détails...</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>Search and Replace</source>
        <translation>Remplacer</translation>
    </message>
    <message>
        <source>Search for</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <source>Replace with</source>
        <translation>Remplacer par</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtre</translation>
    </message>
    <message>
        <source>Convert to lowercase</source>
        <translation>En minuscules</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Édition</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Drive selector</source>
        <translation>Choix du volume</translation>
    </message>
    <message>
        <source>Folder list</source>
        <translation>Liste des dossiers</translation>
    </message>
    <message>
        <source>File list</source>
        <translation>Liste des fichiers</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>File not found.</source>
        <translation>Fichier introuvable.</translation>
    </message>
    <message>
        <source>Invalid filename.</source>
        <translation>Nom de fichier non valide.</translation>
    </message>
    <message>
        <source>Too many open files.</source>
        <translation>Trop de fichiers ouverts.</translation>
    </message>
    <message>
        <source>File access denied.</source>
        <translation>Accès au fichier refusé.</translation>
    </message>
    <message>
        <source>Read beyond end of file.</source>
        <translation>Lecture au-delà de la fin du fichier.</translation>
    </message>
    <message>
        <source>Disk full.</source>
        <translation>Disque plein.</translation>
    </message>
    <message>
        <source>Invalid numeric input.</source>
        <translation>Entrée numérique non valide.</translation>
    </message>
    <message>
        <source>Unable to insert a line.</source>
        <translation>Impossible d&apos;insérer une ligne.</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Erreur de l&apos;application</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
    <message>
        <source>Hide names that stay</source>
        <translation>Masquer les noms inchangés</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Renames that were interrupted in this folder could not all be finished. Some files may be under a temporary name.</source>
        <translation>Les renommages interrompus dans ce dossier n&apos;ont pas tous pu être achevés. Certains fichiers portent peut-être encore un nom temporaire.</translation>
    </message>
    <message>
        <source>Renames that were interrupted in this folder have been put right.</source>
        <translation>Les renommages interrompus dans ce dossier ont été remis en ordre.</translation>
    </message>
    <message>
        <source>The file could not be given its name back and is now named &quot;%1&quot;.</source>
        <translation>Le fichier n&apos;a pas pu reprendre son nom et s&apos;appelle maintenant « %1 ».</translation>
    </message>
    <message>
        <source>Exception %1 in module %2 at %3.
</source>
        <translation>Exception %1 dans le module %2 à %3.
</translation>
    </message>
    <message>
        <source>Repaired: %1
</source>
        <translation>Réparé : %1
</translation>
    </message>
    <message>
        <source>Left alone: %1
</source>
        <translation>Laissé tel quel : %1
</translation>
    </message>
    <message>
        <source>renamed</source>
        <translation>renommé</translation>
    </message>
    <message>
        <source>becomes hidden</source>
        <translation>devient caché</translation>
    </message>
    <message>
        <source>stays</source>
        <translation>reste</translation>
    </message>
    <message>
        <source>not reached</source>
        <translation>non atteint</translation>
    </message>
    <message>
        <source>stops here: &quot;%1&quot;</source>
        <translation>s&apos;arrête ici : « %1 »</translation>
    </message>
    <message>
        <source> (the file is now named &quot;%1&quot;)</source>
        <translation> (le fichier s&apos;appelle maintenant « %1 »)</translation>
    </message>
    <message>
        <source>Renamed: %1. Stay as they are: %2.</source>
        <translation>Renommés : %1. Restent tels quels : %2.</translation>
    </message>
    <message>
        <source> No rename fails.</source>
        <translation> Aucun renommage n&apos;échoue.</translation>
    </message>
    <message>
        <source> Stops at name %1 of %2, &quot;%3&quot;: &quot;%4&quot;. Not reached: %5.</source>
        <translation> S&apos;arrête au nom %1 sur %2, « %3 » : « %4 ». Non atteints : %5.</translation>
    </message>
    <message>
        <source>Listed name</source>
        <translation>Nom listé</translation>
    </message>
    <message>
        <source>New name</source>
        <translation>Nouveau nom</translation>
    </message>
    <message>
        <source>What happens</source>
        <translation>Ce qui se passe</translation>
    </message>
    <message>
        <source>%1 of %2
%3</source>
        <translation>%1 sur %2
%3</translation>
    </message>
    <message>
        <source>&apos;%1&apos;</source>
        <translation>« %1 »</translation>
    </message>
    <message>
        <source>The system&apos;s answer: %1
</source>
        <translation>La réponse du système : %1
</translation>
    </message>
    <message>
        <source>File: %1
</source>
        <translation>Fichier : %1
</translation>
    </message>
    <message>
        <source>Folder: %1
</source>
        <translation>Dossier : %1
</translation>
    </message>
    <message>
        <source>Reason: %1
</source>
        <translation>Raison : %1
</translation>
    </message>
    <message>
        <source>New name: %1
</source>
        <translation>Nouveau nom : %1
</translation>
    </message>
    <message>
        <source>
Renamed %1 of %2 files before it; it and the files after it keep their names.</source>
        <translation>
%1 fichiers sur %2 ont été renommés avant lui ; lui et les fichiers suivants gardent leur nom.</translation>
    </message>
    <message>
        <source>Folder: %1

Renamed %2 of %3 files before the batch stopped.</source>
        <translation>Dossier : %1

%2 fichiers sur %3 ont été renommés avant l&apos;arrêt du lot.</translation>
    </message>
    <message>
        <source>Renamed %1 of %2 files.</source>
        <translation>%1 fichiers sur %2 renommés.</translation>
    </message>
    <message>
        <source> The last one renamed was %1, now %2; the files after it keep their names.</source>
        <translation> Le dernier renommé était %1, maintenant %2 ; les fichiers suivants gardent leur nom.</translation>
    </message>
    <message>
        <source> Every file keeps its name.</source>
        <translation> Chaque fichier garde son nom.</translation>
    </message>
    <message>
        <source>Folder: %1
Reason: %2
</source>
        <translation>Dossier : %1
Raison : %2
</translation>
    </message>
    <message>
        <source>Name to put back: %1
</source>
        <translation>Nom à rétablir : %1
</translation>
    </message>
    <message>
        <source>
Put back the names of %1 of %2 renamed files; the others keep their new names.</source>
        <translation>
Les noms de %1 fichiers renommés sur %2 ont été rétablis ; les autres gardent leur nouveau nom.</translation>
    </message>
    <message>
        <source>Put back the names of %1 of %2 renamed files.</source>
        <translation>Les noms de %1 fichiers renommés sur %2 ont été rétablis.</translation>
    </message>
    <message>
        <source>&amp;Preview...</source>
        <translation>&amp;Aperçu...</translation>
    </message>
    <message>
        <source>&amp;Undo Rename</source>
        <translation>&amp;Annuler le renommage</translation>
    </message>
    <message>
        <source>Marvolettiskand version 1.0
Written by the Marvolettiskand developers
Send your reactions and bug reports to the project&apos;s issue tracker
The manual: man marvolettiskand

Thanks to everyone who renames files in bulk and tells us how it went</source>
        <translation>Marvolettiskand version 1.0
Écrit par les développeurs de Marvolettiskand
Envoyez vos réactions et rapports de bogue au suivi des tickets du projet
Le manuel : man marvolettiskand

Merci à tous ceux qui renomment des fichiers en masse et nous racontent comment cela s&apos;est passé</translation>
    </message>
    <message>
        <source>Renaming files</source>
        <translation>Renommage des fichiers</translation>
    </message>
    <message>
        <source>Files renamed</source>
        <translation>Fichiers renommés</translation>
    </message>
    <message>
        <source>As it is</source>
        <translation>Telle quelle</translation>
    </message>
    <message>
        <source>lower case</source>
        <translation>minuscules</translation>
    </message>
    <message>
        <source>UPPER CASE</source>
        <translation>MAJUSCULES</translation>
    </message>
    <message>
        <source>Capitalised Words</source>
        <translation>Mots En Capitale</translation>
    </message>
    <message>
        <source>First number</source>
        <translation>Premier numéro</translation>
    </message>
    <message>
        <source>Step between numbers</source>
        <translation>Pas entre les numéros</translation>
    </message>
    <message>
        <source>Digits at least</source>
        <translation>Chiffres au moins</translation>
    </message>
    <message>
        <source>Regular e&amp;xpression</source>
        <translation>&amp;Expression régulière</translation>
    </message>
    <message>
        <source>I&amp;gnore case</source>
        <translation>&amp;Ignorer la casse</translation>
    </message>
    <message>
        <source>&amp;Number (# in Replace with)</source>
        <translation>&amp;Numéroter (# dans « Remplacer par »)</translation>
    </message>
    <message>
        <source>Search as a regular expression</source>
        <translation>Recherche par expression régulière</translation>
    </message>
    <message>
        <source>Ignore letter case in the search</source>
        <translation>Ignorer la casse dans la recherche</translation>
    </message>
    <message>
        <source>Letter case of the new names</source>
        <translation>Casse des nouveaux noms</translation>
    </message>
    <message>
        <source>Number the new names</source>
        <translation>Numéroter les nouveaux noms</translation>
    </message>
    <message>
        <source>Problem with the expression</source>
        <translation>Problème avec l&apos;expression</translation>
    </message>
    <message>
        <source>Letter &amp;case:</source>
        <translation>&amp;Casse :</translation>
    </message>
    <message>
        <source>&amp;From:</source>
        <translation>&amp;De :</translation>
    </message>
    <message>
        <source>S&amp;tep:</source>
        <translation>&amp;Pas :</translation>
    </message>
    <message>
        <source>&amp;Digits:</source>
        <translation>C&amp;hiffres :</translation>
    </message>
    <message>
        <source>Not a valid expression: %1</source>
        <translation>Expression non valide : %1</translation>
    </message>
    <message>
        <source>Not a valid replacement: %1</source>
        <translation>Remplacement non valide : %1</translation>
    </message>
    <message>
        <source>not known yet</source>
        <translation>pas encore connu</translation>
    </message>
    <message>
        <source>not reached, then would fail: &quot;%1&quot;%2</source>
        <translation>non atteint, puis échouerait : « %1 »%2</translation>
    </message>
    <message>
        <source> Of those, would fail too: %1.</source>
        <translation> Parmi eux, échoueraient aussi : %1.</translation>
    </message>
    <message>
        <source>Names before and after</source>
        <translation>Noms avant et après</translation>
    </message>
    <message>
        <source>Outcome of the batch</source>
        <translation>Résultat du lot</translation>
    </message>
    <message>
        <source>Outcome not known yet.</source>
        <translation>Résultat pas encore connu.</translation>
    </message>
    <message>
        <source>Files in the program&apos;s state folder belong to another user or can be changed by others, so they are not used. Nothing was renamed or repaired in this folder.

%1</source>
        <translation>Des fichiers du dossier d&apos;état du programme appartiennent à un autre utilisateur ou peuvent être modifiés par d&apos;autres ; ils ne sont donc pas utilisés. Rien n&apos;a été renommé ni réparé dans ce dossier.

%1</translation>
    </message>
    <message>
        <source>Renames that were interrupted in this folder have been put right where that was safe; what was left as it is is listed in the details.</source>
        <translation>Les renommages interrompus dans ce dossier ont été remis en ordre là où c&apos;était sûr ; ce qui a été laissé tel quel figure dans les détails.</translation>
    </message>
    <message>
        <source>This batch cannot be undone: its journal could not be written (%1).</source>
        <translation>Ce lot ne peut pas être annulé : son journal n&apos;a pas pu être écrit (%1).</translation>
    </message>
    <message>
        <source>%1; nothing renamed</source>
        <translation>%1 ; rien n&apos;a été renommé</translation>
    </message>
</context>
<context>
    <name>marv</name>
    <message>
        <source>This volume takes only names written in UTF-8, and the new name is not.</source>
        <translation>Ce volume n&apos;accepte que des noms écrits en UTF-8, et le nouveau nom ne l&apos;est pas.</translation>
    </message>
    <message>
        <source>The name is longer than this volume takes (%1 UTF-16 units).</source>
        <translation>Le nom est plus long que ce que ce volume accepte (%1 unités UTF-16).</translation>
    </message>
    <message>
        <source>The name is longer than this volume takes (%1 bytes).</source>
        <translation>Le nom est plus long que ce que ce volume accepte (%1 octets).</translation>
    </message>
    <message>
        <source>This volume does not accept &apos;%1&apos; in names.</source>
        <translation>Ce volume n&apos;accepte pas « %1 » dans les noms.</translation>
    </message>
    <message>
        <source>The new name is empty.</source>
        <translation>Le nouveau nom est vide.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; names a folder, not a file.</source>
        <translation>« %1 » désigne un dossier, pas un fichier.</translation>
    </message>
    <message>
        <source>A name may not hold &apos;/&apos;: it would name a file in another folder.</source>
        <translation>Un nom ne peut pas contenir « / » : il désignerait un fichier d&apos;un autre dossier.</translation>
    </message>
    <message>
        <source>A name may not hold a NUL byte.</source>
        <translation>Un nom ne peut pas contenir d&apos;octet NUL.</translation>
    </message>
    <message>
        <source>A file named &apos;%1&apos; is already in this folder.</source>
        <translation>Un fichier nommé « %1 » est déjà dans ce dossier.</translation>
    </message>
    <message>
        <source>There is no file named &apos;%1&apos; in this folder any more.</source>
        <translation>Il n&apos;y a plus de fichier nommé « %1 » dans ce dossier.</translation>
    </message>
    <message>
        <source>You may not change names in this folder.</source>
        <translation>Vous ne pouvez pas changer de noms dans ce dossier.</translation>
    </message>
    <message>
        <source>The system does not let this file be renamed (it is protected, or it belongs to someone else in a shared folder).</source>
        <translation>Le système ne laisse pas renommer ce fichier (il est protégé, ou il appartient à quelqu&apos;un d&apos;autre dans un dossier partagé).</translation>
    </message>
    <message>
        <source>This volume is read-only.</source>
        <translation>Ce volume est en lecture seule.</translation>
    </message>
    <message>
        <source>This volume is full.</source>
        <translation>Ce volume est plein.</translation>
    </message>
    <message>
        <source>Your share of this volume is used up.</source>
        <translation>Votre part de ce volume est épuisée.</translation>
    </message>
    <message>
        <source>The file or the new name is in use by the system (a mount point).</source>
        <translation>Le fichier ou le nouveau nom est utilisé par le système (un point de montage).</translation>
    </message>
    <message>
        <source>The new name would move the file to another volume.</source>
        <translation>Le nouveau nom déplacerait le fichier vers un autre volume.</translation>
    </message>
    <message>
        <source>The name is longer than this volume takes.</source>
        <translation>Le nom est plus long que ce que ce volume accepte.</translation>
    </message>
    <message>
        <source>This volume does not accept the new name.</source>
        <translation>Ce volume n&apos;accepte pas le nouveau nom.</translation>
    </message>
    <message>
        <source>A folder and a file cannot take each other&apos;s names.</source>
        <translation>Un dossier et un fichier ne peuvent pas prendre le nom l&apos;un de l&apos;autre.</translation>
    </message>
    <message>
        <source>The volume could not be read or written.</source>
        <translation>Le volume n&apos;a pas pu être lu ou écrit.</translation>
    </message>
    <message>
        <source>The volume is no longer connected.</source>
        <translation>Le volume n&apos;est plus connecté.</translation>
    </message>
    <message>
        <source>A file named &apos;%1&apos; is already in this folder: putting the name back would replace it.</source>
        <translation>Un fichier nommé « %1 » est déjà dans ce dossier : rétablir le nom le remplacerait.</translation>
    </message>
    <message>
        <source>The file named &apos;%1&apos; is not the one the rename gave that name.</source>
        <translation>Le fichier nommé « %1 » n&apos;est pas celui auquel le renommage a donné ce nom.</translation>
    </message>
    <message>
        <source>The renamed file is no longer in this folder as &apos;%1&apos;.</source>
        <translation>Le fichier renommé n&apos;est plus dans ce dossier sous le nom « %1 ».</translation>
    </message>
    <message>
        <source>This is not the folder the renames were made in.</source>
        <translation>Ce n&apos;est pas le dossier dans lequel les renommages ont été faits.</translation>
    </message>
    <message>
        <source>no batch of this directory is journaled (%1 does not exist)</source>
        <translation>aucun lot de ce répertoire n&apos;est dans le journal (%1 n&apos;existe pas)</translation>
    </message>
    <message>
        <source>the journal %1 is damaged</source>
        <translation>le journal %1 est endommagé</translation>
    </message>
    <message>
        <source>the journal %1 was written in format version %2, which this version of marvolettiskand does not read</source>
        <translation>le journal %1 a été écrit au format version %2, que cette version de marvolettiskand ne lit pas</translation>
    </message>
    <message>
        <source>the journal %1 belongs to another directory</source>
        <translation>le journal %1 appartient à un autre répertoire</translation>
    </message>
    <message>
        <source>the journal %1 belongs to a directory on another volume (UUID %2; this directory&apos;s volume has no UUID that can be read)</source>
        <translation>le journal %1 appartient à un répertoire d&apos;un autre volume (UUID %2 ; le volume de ce répertoire n&apos;a pas d&apos;UUID lisible)</translation>
    </message>
    <message>
        <source>the journal %1 belongs to a directory on another volume (UUID %2; this directory&apos;s volume is %3)</source>
        <translation>le journal %1 appartient à un répertoire d&apos;un autre volume (UUID %2 ; le volume de ce répertoire est %3)</translation>
    </message>
    <message>
        <source>cannot read the journal %1: %2</source>
        <translation>impossible de lire le journal %1 : %2</translation>
    </message>
    <message>
        <source>the state folder %1 is a symbolic link, so it is not used</source>
        <translation>le dossier d&apos;état %1 est un lien symbolique, il n&apos;est donc pas utilisé</translation>
    </message>
    <message>
        <source>the state file %1 is a symbolic link, so it is not used</source>
        <translation>le fichier d&apos;état %1 est un lien symbolique, il n&apos;est donc pas utilisé</translation>
    </message>
    <message>
        <source>the state folder %1 is not a folder, so it is not used</source>
        <translation>le dossier d&apos;état %1 n&apos;est pas un dossier, il n&apos;est donc pas utilisé</translation>
    </message>
    <message>
        <source>the state file %1 is not a regular file, so it is not used</source>
        <translation>le fichier d&apos;état %1 n&apos;est pas un fichier ordinaire, il n&apos;est donc pas utilisé</translation>
    </message>
    <message>
        <source>the state folder %1 is owned by user %2, not by user %3, so it is not used</source>
        <translation>le dossier d&apos;état %1 appartient à l&apos;utilisateur %2, pas à l&apos;utilisateur %3, il n&apos;est donc pas utilisé</translation>
    </message>
    <message>
        <source>the state file %1 is owned by user %2, not by user %3, so it is not used</source>
        <translation>le fichier d&apos;état %1 appartient à l&apos;utilisateur %2, pas à l&apos;utilisateur %3, il n&apos;est donc pas utilisé</translation>
    </message>
    <message>
        <source>the state folder %1 is writable by its group, so it is not used</source>
        <translation>le dossier d&apos;état %1 est modifiable par son groupe, il n&apos;est donc pas utilisé</translation>
    </message>
    <message>
        <source>the state file %1 is writable by its group, so it is not used</source>
        <translation>le fichier d&apos;état %1 est modifiable par son groupe, il n&apos;est donc pas utilisé</translation>
    </message>
    <message>
        <source>the state folder %1 is writable by every user, so it is not used</source>
        <translation>le dossier d&apos;état %1 est modifiable par tous les utilisateurs, il n&apos;est donc pas utilisé</translation>
    </message>
    <message>
        <source>the state file %1 is writable by every user, so it is not used</source>
        <translation>le fichier d&apos;état %1 est modifiable par tous les utilisateurs, il n&apos;est donc pas utilisé</translation>
    </message>
    <message>
        <source>the state folder %1 has %2 hard links, so it is not used</source>
        <translation>le dossier d&apos;état %1 a %2 liens physiques, il n&apos;est donc pas utilisé</translation>
    </message>
    <message>
        <source>the state file %1 has %2 hard links, where the program makes one, so it is not used</source>
        <translation>le fichier d&apos;état %1 a %2 liens physiques, là où le programme en crée un, il n&apos;est donc pas utilisé</translation>
    </message>
    <message>
        <source>%1 holds the file that was %2, whose name cannot be given back: %3</source>
        <translation>%1 contient le fichier qui était %2, dont le nom ne peut pas être rétabli : %3</translation>
    </message>
    <message>
        <source>the step log %1 is longer (%2 bytes) than any rename could leave: it is damaged, and kept as it is</source>
        <translation>le journal des étapes %1 est plus long (%2 octets) que ce qu&apos;un renommage pourrait laisser : il est endommagé et gardé tel quel</translation>
    </message>
    <message>
        <source>the step log %1 cannot be read: %2</source>
        <translation>le journal des étapes %1 ne peut pas être lu : %2</translation>
    </message>
    <message>
        <source>the step logs in %1 cannot all be read: %2</source>
        <translation>les journaux des étapes de %1 ne peuvent pas tous être lus : %2</translation>
    </message>
    <message>
        <source>the folder cannot be read, so what interrupted renames left in it is left as it is: %1</source>
        <translation>le dossier ne peut pas être lu, ce que des renommages interrompus y ont laissé reste donc tel quel : %1</translation>
    </message>
    <message>
        <source>the step log %1 is of a folder on another volume (UUID %2; this folder&apos;s volume has no UUID that can be read): nothing it records is done here, and it is kept for that volume</source>
        <translation>le journal des étapes %1 est celui d&apos;un dossier d&apos;un autre volume (UUID %2 ; le volume de ce dossier n&apos;a pas d&apos;UUID lisible) : rien de ce qu&apos;il consigne n&apos;est fait ici, et il est conservé pour ce volume</translation>
    </message>
    <message>
        <source>the step log %1 is of a folder on another volume (UUID %2; this folder&apos;s volume is %3): nothing it records is done here, and it is kept for that volume</source>
        <translation>le journal des étapes %1 est celui d&apos;un dossier d&apos;un autre volume (UUID %2 ; le volume de ce dossier est %3) : rien de ce qu&apos;il consigne n&apos;est fait ici, et il est conservé pour ce volume</translation>
    </message>
    <message>
        <source>the step log %1 is of another folder (%2 on its volume): nothing it records is done here, and it is kept</source>
        <translation>le journal des étapes %1 est celui d&apos;un autre dossier (%2 sur son volume) : rien de ce qu&apos;il consigne n&apos;est fait ici, et il est conservé</translation>
    </message>
    <message>
        <source>the step log %1 was written in format version %2, which this version of marvolettiskand does not read; it is kept</source>
        <translation>le journal des étapes %1 a été écrit au format version %2, que cette version de marvolettiskand ne lit pas ; il est conservé</translation>
    </message>
</context>
<context>
    <name>marv::Repair</name>
    <message>
        <source>gave %1 its name back: %2</source>
        <translation>%1 a retrouvé son nom : %2</translation>
    </message>
    <message>
        <source>%1 is not a second name of %2 as an interrupted rename left it; both are kept</source>
        <translation>%1 n&apos;est pas un second nom de %2 tel qu&apos;un renommage interrompu l&apos;a laissé ; les deux sont gardés</translation>
    </message>
    <message>
        <source>the second name %1 of %2 cannot be removed: %3</source>
        <translation>le second nom %1 de %2 ne peut pas être supprimé : %3</translation>
    </message>
    <message>
        <source>removed the second name %1 of %2, left by an interrupted rename</source>
        <translation>le second nom %1 de %2, laissé par un renommage interrompu, a été supprimé</translation>
    </message>
    <message>
        <source>%1 was the empty file an interrupted rename of %2 made, but has been written to since; it is kept</source>
        <translation>%1 était le fichier vide créé par un renommage interrompu de %2, mais il a été écrit depuis ; il est gardé</translation>
    </message>
    <message>
        <source>%1 is not the empty file an interrupted rename of %2 made; it is kept</source>
        <translation>%1 n&apos;est pas le fichier vide créé par un renommage interrompu de %2 ; il est gardé</translation>
    </message>
    <message>
        <source>the empty file %1 cannot be removed: %2</source>
        <translation>le fichier vide %1 ne peut pas être supprimé : %2</translation>
    </message>
    <message>
        <source>removed the empty file %1 left by an interrupted rename of %2</source>
        <translation>le fichier vide %1, laissé par un renommage interrompu de %2, a été supprimé</translation>
    </message>
</context>
</TS>
