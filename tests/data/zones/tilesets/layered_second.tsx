<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="second" tilewidth="128" tileheight="128" tilecount="3" columns="3">
 <image source="layered_b.png" width="384" height="128"/>
</tileset>
