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
</context>
</TS>
